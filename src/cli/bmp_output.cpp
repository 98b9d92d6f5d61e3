// twinseam-join's output files, written through the shared safe writer.
#include "cli/bmp_output.h"

#include "cli/picture_files.h"
#include "fileio/safe_write.h"
#include "imageio/image_file.h"

namespace {

const char* Reason(FileErrorCode error) {
    switch (error) {
        case FileErrorCode::None:
            return "";
        case FileErrorCode::NotRegular:
            return "it exists and is not a regular file (a folder, device, FIFO or broken "
                   "link); it was left alone";
        case FileErrorCode::ReadOnly:
            return "the file or its file system is read-only; it was left alone";
        case FileErrorCode::CannotCreate:
            return "no file can be created there (the folder is missing or not writable)";
        case FileErrorCode::WriteFailed:
            return "writing failed; an existing file of that name is unchanged";
        case FileErrorCode::NoSpace:
            return "no space left on the disk or in the quota; an existing file of that name is "
                   "unchanged";
        case FileErrorCode::NameTooLong:
            return "the name is too long";
        case FileErrorCode::Interrupted:
            return "interrupted by a signal; an existing file of that name is unchanged";
        case FileErrorCode::PartlyWritten:
            return "writing into the file failed part of the way; the file is damaged";
        case FileErrorCode::NotFound:
        case FileErrorCode::AccessDenied:
        case FileErrorCode::IsFolder:
        case FileErrorCode::Other:
            break;
    }
    return "an unexpected system error; an existing file of that name is unchanged";
}

}  // namespace

std::string WriteOutputFile(const std::string& path, const std::function<bool(std::FILE*)>& write) {
    const FileErrorCode error = WriteFileSafely(path, write);
    if (error == FileErrorCode::None) {
        return {};
    }
    if (error == FileErrorCode::CannotCreate) {
        if (std::string problem = FolderProblem(path); !problem.empty()) {
            return "cannot write " + path + ": " + problem;
        }
    }
    return "cannot write " + path + ": " + Reason(error);
}

std::string WriteBmpFileReplacing(const std::string& path, std::int32_t width, std::int32_t height,
                                  const COLORREF* pixels) {
    return WriteOutputFile(path,
                           [&](std::FILE* fp) { return WriteBmp24(fp, width, height, pixels); });
}
