// Reading PNG and BMP pictures: where the bytes come from, which format they are, and the
// refusals with their messages.
#include "imageio/image_file.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <stdexcept>

#include <sys/stat.h>

#include "fileio/regular_file.h"
#include "imageio/decoders.h"

namespace imageio_detail {

namespace {

// The message for code, without detail.
std::string Message(ImageErrorCode code) {
    using C = ImageErrorCode;
    // No default label: None, like a value outside the enumeration, falls out to the empty string
    // below.
    switch (code) {
        case C::None:
            break;
        case C::CannotOpen:
            return "cannot open the file";
        case C::ReadFailed:
            return "cannot read the file";
        case C::UnknownFormat:
            return "not a PNG or BMP file";
        case C::TooLarge:
            // The limits are written out from the constants that DecodePng's size check compares
            // with, so message and check can't drift apart.
            return "the picture is too large (at most " + std::to_string(kMaxPictureSide) +
                   " pixels a side and " + std::to_string(kMaxPicturePixels) + " pixels in all)";
        case C::Truncated:
            return "the file is cut short";
        case C::OutOfMemory:
            return "not enough memory";
        case C::BadHeader:
            return "invalid BMP header";
        case C::BadOffset:
            return "invalid offset of the BMP pixel data";
        case C::Unsupported:
            return "unsupported kind of BMP";
        case C::BadPalette:
            return "invalid colour table";
        case C::PaletteIndex:
            return "a pixel names a colour that is not in the palette";
        case C::BadMasks:
            return "invalid BMP colour masks";
        case C::Corrupt:
            return "damaged PNG file";
    }
    return {};
}

// What the BMP uses, as the detail of its refusal.
std::string Describe(BmpFeature feature, std::uint32_t number) {
    // The number appears only in texts that need it: OtherCompression with 7 gives "compression
    // 7", while RleCompression ignores it.
    const std::string n = std::to_string(number);
    switch (feature) {
        case BmpFeature::None:
            break;
        case BmpFeature::RleCompression:
            return "RLE compression";
        case BmpFeature::HuffmanCompression:
            return "Huffman compression";
        case BmpFeature::JpegCompression:
            return "JPEG compression";
        case BmpFeature::PngCompression:
            return "PNG compression";
        case BmpFeature::OtherCompression:
            return "compression " + n;
        case BmpFeature::MasksWithDepth:
            return "colour masks with " + n + " bits per pixel";
        case BmpFeature::Os2Depth:
            return n + " bits per pixel in an OS/2 header";
        case BmpFeature::Depth:
            return n + " bits per pixel";
    }
    // An empty text makes Refusal leave out the colon and keep the bare message.
    return {};
}

}  // namespace

// With code None the message stays empty even if a detail is passed, so the result still counts as
// ok().
ImageError Refusal(ImageErrorCode code, const std::string& detail) {
    ImageError error;
    error.code = code;
    error.message = Message(code);
    if (code != ImageErrorCode::None && !detail.empty()) {
        error.message += ": " + detail;
    }
    return error;
}

// The values go out twice, worded in the message and raw in the fields: Os2Depth with 4 reads
// "unsupported kind of BMP: 4 bits per pixel in an OS/2 header". bmpError stays None here.
ImageError UnsupportedBmp(BmpFeature feature, std::uint32_t number) {
    ImageError error = Refusal(ImageErrorCode::Unsupported, Describe(feature, number));
    error.feature = feature;
    error.featureNumber = number;
    return error;
}

ImageError Refusal(BmpReadError error) {
    ImageErrorCode code = ImageErrorCode::None;
    switch (error) {
        case BmpReadError::None:
            // Returned before the common end, as a default ImageError already means success.
            return {};
        case BmpReadError::CannotOpen:
            code = ImageErrorCode::CannotOpen;
            break;
        case BmpReadError::NotBitmap:
            code = ImageErrorCode::UnknownFormat;
            break;
        case BmpReadError::BadHeader:
            code = ImageErrorCode::BadHeader;
            break;
        case BmpReadError::Unsupported:
            code = ImageErrorCode::Unsupported;
            break;
        case BmpReadError::BadOffset:
            code = ImageErrorCode::BadOffset;
            break;
        case BmpReadError::SizeMismatch:  // never asked for here
        case BmpReadError::TooLarge:
            code = ImageErrorCode::TooLarge;
            break;
        case BmpReadError::Truncated:
            code = ImageErrorCode::Truncated;
            break;
        case BmpReadError::OutOfMemory:
            code = ImageErrorCode::OutOfMemory;
            break;
    }
    ImageError refusal = Refusal(code);
    // Several core errors may share one code, as SizeMismatch and TooLarge do; keeping the
    // original here still tells them apart.
    refusal.bmpError = error;
    return refusal;
}

// To be called after a read that gave too few bytes. The count alone can't tell a device error
// from the end of the data, so the source is asked.
ImageError ShortRead(const ByteSource& source) {
    return Refusal(source.Failed() ? ImageErrorCode::ReadFailed : ImageErrorCode::Truncated);
}

}  // namespace imageio_detail

namespace {

using imageio_detail::Refusal;

// A stream read from its current position; its length is known when it is a regular file.
class StreamSource : public ByteSource {
public:
    // Measures what is left, not the whole file: 1000 bytes with the stream at 200 give a length
    // of 800. A pipe or terminal keeps -1. fp must not be null, since fileno gets it unchecked.
    explicit StreamSource(std::FILE* fp) : fp_(fp) {
        struct stat st {};
        if (::fstat(::fileno(fp), &st) == 0 && S_ISREG(st.st_mode)) {
            const off_t position = ::ftello(fp);
            // A negative position is ftello's failure, and one past the end would give a negative
            // length; both leave the length unknown.
            if (position >= 0 && position <= st.st_size) {
                length_ = st.st_size - position;
            }
        }
    }

    std::size_t Read(void* buffer, std::size_t size) override {
        return std::fread(buffer, 1, size, fp_);
    }
    bool Skip(std::uint64_t count) override {
        // Seeking is tried only where the length is known. The comparison also guards the cast: a
        // count no greater than length_ fits off_t. Everything else goes to the base class, as a
        // pipe can't seek.
        if (length_ >= 0 && count <= static_cast<std::uint64_t>(length_)) {
            return ::fseeko(fp_, static_cast<off_t>(count), SEEK_CUR) == 0;
        }
        return ByteSource::Skip(count);
    }
    // The stream's error flag stays set after the failing read, so this can be asked later, once a
    // short count has been noticed.
    bool Failed() const override { return std::ferror(fp_) != 0; }
    std::int64_t Length() const override { return length_; }

private:
    // Borrowed: this class never closes it, so it must stay open as long as the source is used.
    std::FILE* fp_;
    // Negative means unknown; the PNG size check then skips its test for a file too short for its
    // pixels.
    std::int64_t length_ = -1;
};

// Tells the format from the first bytes and hands the rest to its decoder.
ImageError Decode(ByteSource& source, ImageInfo* info, Image* out) {
    static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char signature[8];
    // These bytes are taken once and never put back, because the stream may not seek. DecodePng
    // tells libpng that eight are already gone, and DecodeBmp is handed the buffer.
    const std::size_t got = source.Read(signature, sizeof signature);
    if (got == sizeof signature && std::equal(signature, signature + 8, kPngSignature)) {
        return imageio_detail::DecodePng(source, info, out);
    }
    // Two bytes settle it, so got may be anything from 2 to 8 and is passed on: the buffer is set
    // only that far.
    if (got >= 2 && signature[0] == 'B' && signature[1] == 'M') {
        return imageio_detail::DecodeBmp(source, signature, got, info, out);
    }
    // Asked before the format is judged, or a read error in the first bytes would pass for a short
    // or foreign file.
    if (source.Failed()) {
        return Refusal(ImageErrorCode::ReadFailed);
    }
    // A file holding just 0x89 'P' 'N' is a PNG cut short. An empty file, or a lone 'B', goes on
    // to UnknownFormat.
    if (got > 0 && got < sizeof signature &&
        std::equal(signature, signature + got, kPngSignature)) {
        return Refusal(ImageErrorCode::Truncated);
    }
    return Refusal(ImageErrorCode::UnknownFormat);
}

// Decodes with every allocation failure turned into a refusal; out changes only on success.
ImageError DecodeSafely(ByteSource& source, ImageInfo* info, Image* out) {
    try {
        return Decode(source, info, out);
    } catch (const std::bad_alloc&) {
        // By now unwinding has destroyed the decoder's local objects, so a partly built picture is
        // already released.
        return Refusal(ImageErrorCode::OutOfMemory);
    } catch (const std::length_error&) {
        return Refusal(ImageErrorCode::OutOfMemory);
    }
}

// The refusal of a file that could not be opened: why is kept, and said where it tells more.
ImageError OpenRefusal(FileErrorCode why) {
    ImageError error;
    switch (why) {
        case FileErrorCode::NotFound:
        case FileErrorCode::AccessDenied:
        case FileErrorCode::NotRegular:
        case FileErrorCode::IsFolder:
        case FileErrorCode::NameTooLong:
            error = Refusal(ImageErrorCode::CannotOpen, FileErrorMessage(why));
            break;
        case FileErrorCode::None:
        case FileErrorCode::ReadOnly:
        case FileErrorCode::CannotCreate:
        case FileErrorCode::WriteFailed:
        case FileErrorCode::NoSpace:
        case FileErrorCode::Interrupted:
        case FileErrorCode::PartlyWritten:
        case FileErrorCode::Other:
            error = Refusal(ImageErrorCode::CannotOpen);
            break;
    }
    // Set for both groups, so a caller can still learn the cause where the message is only the
    // general one.
    error.openError = why;
    return error;
}

// Opens path and decodes it; a .bmp name that holds no picture stands for the core reader's
// NotBitmap, so that it keeps the program's old message.
ImageError DecodePath(const std::string& path, ImageInfo* info, Image* out) {
    FileErrorCode openError = FileErrorCode::None;
    // Declared before source, and so destroyed after it: the stream outlives its reader.
    const UniqueFile file = OpenRegularFileForReading(path, openError);
    if (!file) {
        return OpenRefusal(openError);
    }
    StreamSource source(file.get());
    ImageError error = DecodeSafely(source, info, out);
    // The name matters only once the content has matched neither format; a PNG named x.bmp is
    // still read as a PNG. Code and message stay those of UnknownFormat.
    if (error.code == ImageErrorCode::UnknownFormat && FormatForName(path) == ImageFormat::Bmp) {
        error.bmpError = BmpReadError::NotBitmap;
    }
    return error;
}

}  // namespace

ImageError ReadImageInfo(const std::string& path, ImageInfo& info) {
    // Filled in place of info, so that a refusal leaves the caller's value alone. The null picture
    // passed below makes DecodePng stop after the header; it writes to the info pointer only in
    // that case, so one of the two must be given.
    ImageInfo read;
    ImageError error = DecodePath(path, &read, nullptr);
    if (error.ok()) {
        info = read;
    }
    return error;
}

ImageError ReadImageFile(const std::string& path, Image& out) {
    return DecodePath(path, nullptr, &out);
}

ImageError ReadImageStream(std::FILE* fp, Image& out) {
    // Caught here because StreamSource uses the stream unchecked. The stream stays open afterwards
    // and belongs to the caller.
    if (fp == nullptr) {
        return Refusal(ImageErrorCode::ReadFailed);
    }
    StreamSource source(fp);
    return DecodeSafely(source, nullptr, &out);
}

ImageError ReadImageMemory(const std::uint8_t* data, std::size_t size, Image& out) {
    // Takes the same signature test and exception handling as a file; only DecodePath's look at
    // the name is left out.
    MemorySource source(data, size);
    return DecodeSafely(source, nullptr, &out);
}

ImageFormat FormatForName(const std::string& path) {
    const auto endsWith = [&path](const char* ending) {
        const std::size_t n = std::char_traits<char>::length(ending);
        // Without this the index below would wrap round for a name shorter than the ending.
        if (path.size() < n) {
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            // Only the path is lowered, so endings must be given in lower case. For "A.PNG" the
            // comparison starts at index 1. The cast is needed because tolower is undefined for
            // negative char values, which bytes above 127 can be.
            if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != ending[i]) {
                return false;
            }
        }
        return true;
    };
    if (endsWith(".png")) {
        return ImageFormat::Png;
    }
    if (endsWith(".bmp")) {
        return ImageFormat::Bmp;
    }
    // Only the very end counts: "a.png.bak" lands here.
    return ImageFormat::Unknown;
}
