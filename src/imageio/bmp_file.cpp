// BMP files by name for the core's 24-bit reader and the engine, and its refusals as ImageError.
#include "imageio/bmp_file.h"

#include <climits>
#include <cstdio>

#include "imageio/decoders.h"

namespace {

// A file opened by path, closed on every way out.
class FileSource : public ByteSource {
public:
    // The length is measured here, before any read, because measuring ends with the position back
    // at 0. A failed open leaves length_ at its initial -1.
    explicit FileSource(const std::string& path) : fp_(std::fopen(path.c_str(), "rb")) {
        if (fp_ != nullptr) {
            length_ = MeasureLength();
        }
    }
    ~FileSource() override {
        if (fp_ != nullptr) {
            std::fclose(fp_);
        }
    }
    // A copy would hold the same fp_, and both destructors would close it.
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // Must be checked before Read, Skip or Failed, which hand fp_ to stdio as it is.
    bool IsOpen() const { return fp_ != nullptr; }

    std::size_t Read(void* buffer, std::size_t n) override { return std::fread(buffer, 1, n, fp_); }
    bool Skip(std::uint64_t count) override {
        // The test comes first because fseek takes a long, which has 32 bits on some platforms.
        // Seeking beyond the end can succeed, so such a skip may show only as a short read
        // afterwards.
        return count <= LONG_MAX && std::fseek(fp_, static_cast<long>(count), SEEK_CUR) == 0;
    }
    bool Failed() const override { return std::ferror(fp_) != 0; }
    std::int64_t Length() const override { return length_; }

private:
    // The file's length in bytes, or -1 when the stream cannot tell; leaves the position at 0.
    std::int64_t MeasureLength() {
        if (std::fseek(fp_, 0, SEEK_END) != 0) {
            return -1;
        }
        const long length = std::ftell(fp_);
        if (std::fseek(fp_, 0, SEEK_SET) != 0) {
            return -1;
        }
        // ftell's own failure value is -1, so it needs no separate test.
        return length;
    }

    std::FILE* fp_;
    std::int64_t length_ = -1;
};

// Passes load's result through. The source lives only for this call, so load must not keep a
// reference to it.
template <typename Load>
bool LoadFile(const std::string& path, MatchHost& host, Load load) {
    FileSource file(path);
    if (!file.IsOpen()) {
        host.ReportError(BmpReadError::CannotOpen);
        return false;
    }
    return load(file);
}

}  // namespace

BmpReadError ReadBmp24(const std::string& path, Picture& out, std::int32_t expectWidth,
                       std::int32_t expectHeight) {
    FileSource file(path);
    if (!file.IsOpen()) {
        return BmpReadError::CannotOpen;
    }
    // A FileSource argument selects the overload that takes a byte source, so this is not
    // recursion.
    return ReadBmp24(file, out, expectWidth, expectHeight);
}

bool LoadBmpFile1(CMatchEngine& engine, const std::string& path, std::int32_t width,
                  std::int32_t height, MatchHost& host) {
    // Capturing by reference is enough, since LoadFile runs the lambda before it returns.
    return LoadFile(path, host,
                    [&](ByteSource& file) { return engine.LoadBmp1(file, width, height, host); });
}

bool LoadBmpFile2(CMatchEngine& engine, const std::string& path, std::int32_t width,
                  std::int32_t height, MatchHost& host) {
    return LoadFile(path, host,
                    [&](ByteSource& file) { return engine.LoadBmp2(file, width, height, host); });
}

ImageError BmpRefusal(BmpReadError error) {
    return imageio_detail::Refusal(error);
}
