// Reading twinseam-join's pictures and writing its output.
#include "cli/picture_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/bmp_output.h"
#include "cli/standard_output.h"

namespace {

// Decodes input pictures, vets output paths and writes the joined picture, treating "-" as a
// standard stream throughout. Results travel as message strings: an empty one means success,
// anything else is text ready to show. CheckOutputs compares the device and inode of outputs and
// inputs, so it must run before an output is opened for writing. ReadPicture folds transparency
// into the pixel values, ViewOf lends the buffers to the matcher, and WritePicture sends the
// result either to a named file or, through a memory buffer, to standard output.
struct FileId {
    dev_t device;
    ino_t inode;
};

// The file at path ("-": standard input), following links; false when there is none.
bool IdOf(const std::string& path, FileId& id) {
    // With standard input redirected from a file, fstat gives that file's own identity, so "- <
    // a.bmp" with "-o a.bmp" is recognised as one file although the two paths differ.
    struct stat st {};
    const int rc = path == kStandardStream ? fstat(STDIN_FILENO, &st) : stat(path.c_str(), &st);
    if (rc != 0) {
        return false;
    }
    id = {st.st_dev, st.st_ino};
    return true;
}

// An inode number is unique only within its device, so both have to match.
bool Same(const FileId& a, const FileId& b) {
    return a.device == b.device && a.inode == b.inode;
}

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// The buffer of open_memstream comes from malloc, so it must go back through free, not delete.
struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

}  // namespace

std::string DisplayName(const std::string& path) {
    return path == kStandardStream ? "standard input" : path;
}

std::string ReadPicture(const std::string& path, Image& out) {
    if (path == kStandardStream) {
        // One byte is read ahead to tell an empty or unreadable stream from a bad picture. It is
        // pushed back below, because the decoder needs the stream from its first byte.
        const int c = std::getc(stdin);
        if (c == EOF) {
            return std::ferror(stdin) != 0
                       ? "standard input: cannot read it: " + SystemReason(errno)
                       : "standard input is empty: no picture came in ('-' reads a picture "
                         "piped or redirected in)";
        }
        std::ungetc(c, stdin);
    }
    const ImageError error =
        path == kStandardStream ? ReadImageStream(stdin, out) : ReadImageFile(path, out);
    if (error.ok()) {
        // Matching compares colour and alpha: a pixel's bits 24-31 hold 255 less its alpha, so
        // that opaque pixels keep their value and the output can give each pixel its alpha.
        for (std::size_t i = 0; i < out.cover.size(); ++i) {
            // A cover of 255 adds nothing and 128 adds 127 << 24, or 0x7F000000. Pixels with cover
            // 0 keep their value. The OR can only set bits, so the rule holds only if the decoder
            // left bits 24-31 at zero.
            if (out.cover[i] != 0) {
                out.pixels[i] |= static_cast<COLORREF>(255 - out.cover[i]) << 24;
            }
        }
        return {};
    }
    return DisplayName(path) + ": " + error.message;
}

PictureView ViewOf(const Image& image) {
    // The pointers lead into image's own vectors, so they hold only while image lives and neither
    // vector is resized. An opaque picture, with no cover, is marked by a null pointer.
    return {image.pixels.data(), image.width, image.height,
            image.cover.empty() ? nullptr : image.cover.data()};
}

std::string FolderProblem(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare name such as "out.bmp" has no parent part and lands in the current folder, so there
    // is nothing to check.
    if (folder.empty()) {
        return {};
    }
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        // Only a missing folder is reported here; other stat failures, such as a lack of
        // permission, yield an empty string.
        return errno == ENOENT ? "the folder " + Quote(folder.string()) + " does not exist" : "";
    }
    return S_ISDIR(st.st_mode) ? "" : Quote(folder.string()) + " is not a folder";
}

std::string CheckOutputs(const Options& options) {
    struct Target {
        std::string what;  // as messages name it
        std::string path;
    };
    std::vector<Target> targets;
    // Standard output has no path to compare and no folder to look for, so it is not a target.
    if (!options.output.empty() && options.output != kStandardStream) {
        targets.push_back({"the output " + options.output, options.output});
    }
    if (!options.report.jsonFile.empty()) {
        targets.push_back({"the JSON file " + options.report.jsonFile, options.report.jsonFile});
    }
    std::vector<std::pair<std::string, std::string>> inputs;  // what, path
    for (const std::string& picture : options.pictures) {
        inputs.emplace_back(
            picture == kStandardStream ? "the picture on standard input" : "the picture " + picture,
            picture);
    }
    if (!options.filesFrom.empty()) {
        inputs.emplace_back(options.filesFrom == kStandardStream
                                ? "the list of pictures on standard input"
                                : "the list of pictures " + options.filesFrom,
                            options.filesFrom);
    }
    // The first problem found ends the check. For each target the folder comes first, then the
    // inputs, then the targets before it.
    for (std::size_t t = 0; t < targets.size(); ++t) {
        const Target& target = targets[t];
        if (std::string problem = FolderProblem(target.path); !problem.empty()) {
            return "cannot write " + target.path + ": " + problem;
        }
        FileId id{};
        // A target that does not exist yet cannot be one of the inputs, so the identity test is
        // skipped for it.
        const bool exists = IdOf(target.path, id);
        for (const auto& [what, path] : inputs) {
            FileId input{};
            if (exists && IdOf(path, input) && Same(id, input)) {
                return target.what + " is the same file as " + what +
                       ", which it would overwrite; nothing was read or written";
            }
        }
        // Looking only at earlier targets compares each pair once.
        for (std::size_t u = 0; u < t; ++u) {
            FileId other{};
            // Identity decides when both files exist. Otherwise the path text does: two outputs
            // both given as "new.png" are refused even before that file exists.
            const bool same = exists && IdOf(targets[u].path, other)
                                  ? Same(id, other)
                                  : target.path == targets[u].path;
            if (same) {
                return target.what + " is the same file as " + targets[u].what;
            }
        }
    }
    return {};
}

std::string WritePicture(const std::string& path, ImageFormat format, std::int32_t width,
                         std::int32_t height, const COLORREF* pixels, const std::uint8_t* cover,
                         bool alpha) {
    // Any format but Png is written as BMP, which receives neither cover nor alpha.
    const bool png = format == ImageFormat::Png;
    const auto encode = [&](std::FILE* fp) {
        return png ? WritePng(fp, width, height, pixels, cover, alpha)
                   : WriteBmp(fp, width, height, pixels);
    };
    if (path != kStandardStream) {
        return WriteOutputFile(path, encode);
    }
    // A closed standard output skips this test and gets its own message from WriteStandardOutput.
    if (!StandardOutputClosed() && isatty(STDOUT_FILENO) == 1) {
        return "standard output is a terminal; give -o a file name or redirect it";
    }
    // The whole file is encoded before the first byte goes out, so that a failure to encode
    // never leaves half a picture in a pipe that looks like a whole one.
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* memory = open_memstream(&data, &size);
    if (memory == nullptr) {
        return "not enough memory to encode the picture";
    }
    const bool encoded = encode(memory);
    // data and size are settled only once the stream is flushed or closed, so the close must come
    // before either is used. It also runs after a failed encode, to release the stream.
    const bool closed = std::fclose(memory) == 0;
    const std::unique_ptr<char, FreeDeleter> owner(data);
    if (!encoded || !closed) {
        return "not enough memory to encode the picture";
    }
    // The view borrows the buffer, which owner frees after this call has returned.
    return WriteStandardOutput(std::string_view(data, size), "the picture");
}
