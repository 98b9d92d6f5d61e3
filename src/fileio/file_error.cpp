// The English messages for the codes of a failed open or write.
#include "fileio/file_error.h"

// Maps a code to a string literal, so the returned pointer stays valid for the whole run and must
// not be freed. None gives an empty string, not a null pointer. The switch has no default label: a
// value that matches no case passes it and gets the same closing text as Other.
const char* FileErrorMessage(FileErrorCode code) {
    switch (code) {
        case FileErrorCode::None:
            return "";
        case FileErrorCode::NotFound:
            return "no such file";
        case FileErrorCode::AccessDenied:
            return "permission denied";
        case FileErrorCode::NotRegular:
            return "not a regular file";
        case FileErrorCode::IsFolder:
            return "it is a folder";
        case FileErrorCode::ReadOnly:
            return "the file or its file system is read-only";
        case FileErrorCode::CannotCreate:
            return "no file can be created there (the folder is missing or not writable)";
        case FileErrorCode::WriteFailed:
            return "writing failed";
        case FileErrorCode::NoSpace:
            return "no space left on the disk or in the quota";
        case FileErrorCode::NameTooLong:
            return "the name is too long";
        case FileErrorCode::Interrupted:
            return "interrupted by a signal";
        case FileErrorCode::PartlyWritten:
            return "writing into the file failed part of the way";
        case FileErrorCode::Other:
            // Breaks out instead of returning, which leaves one fallback text for both ways of
            // reaching the end.
            break;
    }
    return "an unexpected system error";
}
