// What went wrong when opening or writing a file: a code, and the layer's own English words for
// it. A program that shows the failure to its user may word it in its own way.
#pragma once

enum class FileErrorCode {
    None,
    NotFound,      // nothing of that name, or a folder on the way is missing
    AccessDenied,  // no permission to read it
    NotRegular,    // it exists and is not a regular file (or is a dangling link)
    IsFolder,
    ReadOnly,      // the target, or its file system, may not be written
    CannotCreate,  // no file can be made there: missing or unwritable folder, no permission
    WriteFailed,   // write() reported a failure, or a write, flush, sync or rename failed
    NoSpace,       // the file system or the user's quota is full
    NameTooLong,
    Interrupted,  // a signal removed the temporary file and the program went on
    Other,
    PartlyWritten  // writing in place failed part of the way: the target is damaged
};

// A short English message for code, in lower case and without a full stop, as strerror gives
// one ("no such file"); empty for None.
const char* FileErrorMessage(FileErrorCode code);
