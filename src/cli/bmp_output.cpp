// twinseam-join's output files, written through the shared safe writer.
#include "cli/bmp_output.h"

#include "cli/picture_files.h"
#include "fileio/file_error.h"
#include "fileio/safe_write.h"
#include "imageio/image_file.h"

namespace {

// Why the write failed, and what became of the target.
std::string Reason(FileErrorCode error) {
    switch (error) {
        // WriteOutputFile returns before it asks for a reason when there was no error, so this
        // case only completes the switch. There is no default on purpose of coverage: a code added
        // to FileErrorCode and not listed here ends in the general text after the switch.
        case FileErrorCode::None:
            return "";
        case FileErrorCode::NotRegular:
            return "it exists and is not a regular file (a folder, device, FIFO or broken "
                   "link); it was left alone";
        case FileErrorCode::ReadOnly:
            return std::string(FileErrorMessage(error)) + "; it was left alone";
        // These two messages stand alone, with no word on what became of an existing file.
        case FileErrorCode::CannotCreate:
        case FileErrorCode::NameTooLong:
            return FileErrorMessage(error);
        // The one case that reports the target itself as damaged, so it must stay out of the group
        // below, whose suffix promises an unchanged file.
        case FileErrorCode::PartlyWritten:
            return std::string(FileErrorMessage(error)) + "; the file is damaged";
        case FileErrorCode::WriteFailed:
        case FileErrorCode::NoSpace:
        case FileErrorCode::Interrupted:
        case FileErrorCode::Other:
            return std::string(FileErrorMessage(error)) +
                   "; an existing file of that name is unchanged";
        case FileErrorCode::NotFound:
        case FileErrorCode::AccessDenied:
        case FileErrorCode::IsFolder:
            break;
    }
    // Failures of opening to read: not expected of a write.
    return std::string(FileErrorMessage(FileErrorCode::Other)) +
           "; an existing file of that name is unchanged";
}

}  // namespace

std::string WriteOutputFile(const std::string& path, const std::function<bool(std::FILE*)>& write) {
    const FileErrorCode error = WriteFileSafely(path, write);
    if (error == FileErrorCode::None) {
        return {};
    }
    // The folder is examined only after creating has failed. What FolderProblem finds replaces the
    // general reason; when it returns an empty string, the message falls through to Reason.
    if (error == FileErrorCode::CannotCreate) {
        if (std::string problem = FolderProblem(path); !problem.empty()) {
            return "cannot write " + path + ": " + problem;
        }
    }
    return "cannot write " + path + ": " + Reason(error);
}

std::string WriteBmpFileReplacing(const std::string& path, std::int32_t width, std::int32_t height,
                                  const COLORREF* pixels) {
    // The lambda holds references to the parameters, so it may be called only while this call
    // lasts. The result of WriteBmp24 becomes the writer's success or failure.
    return WriteOutputFile(path,
                           [&](std::FILE* fp) { return WriteBmp24(fp, width, height, pixels); });
}
