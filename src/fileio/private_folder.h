// Choosing a folder for the program's scratch files that no other user can tamper with.
#pragma once

#include <string>

// This user's own folder for scratch files: "twinseam" in $XDG_RUNTIME_DIR when that is a folder
// of this user's that nobody else may enter, else "twinseam-<uid>" in the temporary folder
// ($TMPDIR, else /tmp). With create, a missing folder is made with mode 0700. A folder is only
// returned when it is a real folder (no link) that belongs to this user and that nobody else
// may enter. Returns it with a trailing slash, or an empty string when there is none.
std::string PrivateScratchFolder(bool create);

// programFolder (ending in a slash) when this user may create files in it, else
// PrivateScratchFolder(true); programFolder again when that is empty too.
std::string ChooseScratchFolder(const std::string& programFolder);
