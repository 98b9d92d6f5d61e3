// Writing a file so that its target is either replaced whole or left as it was.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "fileio/file_error.h"

// Builds the file by calling write(fp) (true: every byte written), then puts it in place at
// path. The contents go to an unnamed temporary file (O_TMPFILE) beside the target, linked in
// only when complete; where the file system has none, to a short-named temporary that is
// removed on SIGINT, SIGTERM and SIGHUP. Contents are synced before they take the target's
// place. A symbolic link at path is written through and stays a link; a target that exists and
// is not a regular file, or is read-only, is refused untouched and write is never called. When
// replacing the target by a rename cannot be done or would change what the file is (the folder
// is not writable but the file is, the file has several hard links, another user owns it, its
// group cannot be kept), the finished contents are written into the file itself: under an
// exclusive flock on it, so that concurrent writers take turns and the last one wins whole, in
// one pass with the first bytes last, with its size set and synced; only a kill during that
// copy damages it, and leaves it starting with zeros. The
// temporary's name never depends on the target's. A replaced file keeps its permissions; a new
// file gets the usual ones (0666 less the umask). Links::Refuse is for the program's own scratch
// files: a symbolic link at path is refused as not a regular file, one that appears there
// meanwhile is replaced, never followed, and an existing file is always replaced by a rename,
// never written into, so that no other hard link to it changes.
enum class Links { WriteThrough, Refuse };
FileErrorCode WriteFileSafely(const std::string& path, const std::function<bool(std::FILE*)>& write,
                              Links links = Links::WriteThrough);

// For tests: behave as on a file system that refuses unnamed temporary files.
void SetUnnamedTemporariesAllowed(bool allowed);

// For tests: hook(false) is called just before the copy into a file written in place begins, and
// hook(true) once it has ended, whether or not it succeeded. nullptr removes the hook.
using InPlaceCopyHook = void (*)(bool ended);
void SetInPlaceCopyHook(InPlaceCopyHook hook);
