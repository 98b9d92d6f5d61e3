// PNG reading through libpng. libpng reports errors by longjmp: every function that calls into it
// under setjmp holds no object with a destructor, and everything that owns memory lives in the
// caller, outside the frames that a jump leaves.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "imageio/decoders.h"

namespace imageio_detail {
namespace {

// The most libpng may hold at once for one picture: row buffers, the inflate state and chunk
// data. The picture's own pixels are ours and counted against the size cap instead.
constexpr std::size_t kLibraryMemoryCap = std::size_t{64} << 20;
// The largest single chunk that libpng keeps; the chunks it keeps are the header, the palette
// and the transparency, all far smaller.
constexpr png_alloc_size_t kChunkMemoryCap = png_alloc_size_t{1} << 20;

// Ancillary chunks that say nothing about the pixels' values here: skipped unread, so that none
// of them is ever decompressed.
constexpr png_byte kIgnoredChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0"
    "pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
constexpr int kIgnoredChunkCount = 17;

// What the callbacks share with the code that called libpng.
struct Context {
    ByteSource* source = nullptr;
    ImageErrorCode code = ImageErrorCode::None;
    char message[160] = {};
    std::size_t allocated = 0;
    bool refusedMemory = false;
};

Context& ContextOf(png_structp png) {
    return *static_cast<Context*>(png_get_error_ptr(png));
}

void OnError(png_structp png, png_const_charp message) {
    Context& context = ContextOf(png);
    if (context.code == ImageErrorCode::None) {
        context.code =
            context.refusedMemory ? ImageErrorCode::OutOfMemory : ImageErrorCode::Corrupt;
        std::snprintf(context.message, sizeof context.message, "%s", message);
    }
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// libpng's allocations, counted against kLibraryMemoryCap; each block keeps its size in front.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

png_voidp Allocate(png_structp png, png_alloc_size_t size) {
    Context& context = *static_cast<Context*>(png_get_mem_ptr(png));
    if (size > kLibraryMemoryCap - context.allocated) {
        context.refusedMemory = true;
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(kBlockHeader + size));
    if (block == nullptr) {
        context.refusedMemory = true;
        return nullptr;
    }
    std::memcpy(block, &size, sizeof size);
    context.allocated += size;
    return block + kBlockHeader;
}

void Free(png_structp png, png_voidp pointer) {
    if (pointer == nullptr) {
        return;
    }
    Context& context = *static_cast<Context*>(png_get_mem_ptr(png));
    unsigned char* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
    png_alloc_size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    context.allocated -= size;
    std::free(block);
}

void OnRead(png_structp png, png_bytep data, std::size_t size) {
    Context& context = *static_cast<Context*>(png_get_io_ptr(png));
    if (context.source->Read(data, size) != size) {
        context.code =
            context.source->Failed() ? ImageErrorCode::ReadFailed : ImageErrorCode::Truncated;
        png_error(png, "the file ends too early");
    }
}

// Owns libpng's read structures.
struct Reader {
    Context context;
    png_structp png = nullptr;
    png_infop info = nullptr;

    Reader() {
        png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &context, OnError, OnWarning,
                                       &context, Allocate, Free);
        if (png != nullptr) {
            info = png_create_info_struct(png);
        }
    }
    ~Reader() {
        if (png != nullptr) {
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        }
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
};

// The steps that call libpng. Each returns false when libpng gave up; reader.context says why.
bool ReadHeader(Reader& reader) {
    if (setjmp(png_jmpbuf(reader.png))) {
        return false;
    }
    png_set_read_fn(reader.png, &reader.context, OnRead);
    png_set_sig_bytes(reader.png, 8);
    // The size cap is ours to apply, with our own message.
    png_set_user_limits(reader.png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_chunk_malloc_max(reader.png, kChunkMemoryCap);
    png_set_chunk_cache_max(reader.png, 64);
    png_set_keep_unknown_chunks(reader.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(reader.png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks,
                                kIgnoredChunkCount);
    png_read_info(reader.png, reader.info);
    return true;
}

// Narrows a row of 16-bit RGBA to 8 bits, each channel to the nearest value, except that an
// alpha above 0 stays above 0: libpng's own narrowing would turn an alpha of 1 to 128 into 0.
void NarrowSixteen(png_structp png, png_row_infop row, png_bytep data) {
    if (row->bit_depth != 16 || row->channels != 4) {
        png_error(png, "unexpected row layout");
    }
    for (png_uint_32 x = 0; x < row->width; ++x) {
        const png_bytep in = data + 8 * std::size_t{x};
        png_byte narrowed[4];
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t v = (std::uint32_t{in[2 * c]} << 8) | in[2 * c + 1];
            narrowed[c] = static_cast<png_byte>((v * 255 + 32767) / 65535);
        }
        const std::uint32_t a = (std::uint32_t{in[6]} << 8) | in[7];
        narrowed[3] = static_cast<png_byte>(a == 0 ? 0 : std::max(1u, (a * 255 + 32767) / 65535));
        std::memcpy(data + 4 * std::size_t{x}, narrowed, 4);
    }
}

// Asks for 8-bit RGBA, or for one palette index a byte; interlaced rows come out whole.
bool SetUpTransforms(Reader& reader, bool palette) {
    if (setjmp(png_jmpbuf(reader.png))) {
        return false;
    }
    png_structp png = reader.png;
    const png_byte colourType = png_get_color_type(png, reader.info);
    if (palette) {
        png_set_packing(png);
    } else {
        const bool sixteen = png_get_bit_depth(png, reader.info) == 16;
        png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, reader.info, PNG_INFO_tRNS) != 0) {
            png_set_tRNS_to_alpha(png);
        }
        if ((colourType & PNG_COLOR_MASK_COLOR) == 0) {
            png_set_gray_to_rgb(png);
        }
        png_set_add_alpha(png, sixteen ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
        if (sixteen) {
            png_set_read_user_transform_fn(png, NarrowSixteen);
            png_set_user_transform_info(png, nullptr, 8, 4);
        }
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, reader.info);
    return true;
}

bool ReadRows(Reader& reader, png_bytepp rows) {
    if (setjmp(png_jmpbuf(reader.png))) {
        return false;
    }
    png_read_image(reader.png, rows);
    png_read_end(reader.png, nullptr);
    return true;
}

ImageError Failure(const Context& context) {
    switch (context.code) {
        case ImageErrorCode::Truncated:
        case ImageErrorCode::ReadFailed:
        case ImageErrorCode::OutOfMemory:
            return Refusal(context.code);
        default:
            return Refusal(ImageErrorCode::Corrupt, context.message);
    }
}

// Refuses a picture beyond the size cap, or a file too short to hold its pixels.
ImageError CheckSize(const Reader& reader, ByteSource& source) {
    const png_uint_32 width = png_get_image_width(reader.png, reader.info);
    const png_uint_32 height = png_get_image_height(reader.png, reader.info);
    if (width > static_cast<png_uint_32>(kMaxPictureSide) ||
        height > static_cast<png_uint_32>(kMaxPictureSide) ||
        std::int64_t{width} * height > kMaxPicturePixels) {
        return Refusal(ImageErrorCode::TooLarge);
    }
    // Deflate shrinks data at most 1032 times: a file too short to hold the picture's pixels
    // even so is cut short, and is refused before the pixels are allocated.
    const std::int64_t length = source.Length();
    const std::int64_t pixelBytes = std::int64_t{width} * height *
                                    png_get_channels(reader.png, reader.info) *
                                    png_get_bit_depth(reader.png, reader.info) / 8;
    if (length >= 0 && length < pixelBytes / 1032) {
        return Refusal(ImageErrorCode::Truncated);
    }
    return {};
}

// A palette picture's colours, and the alpha of the first of them, as the file gives them.
struct Palette {
    png_colorp entries = nullptr;
    int colours = 0;
    png_bytep transparency = nullptr;
    int transparent = 0;
};

// False when the file has no palette to read.
bool ReadPalette(const Reader& reader, Palette& palette) {
    if (png_get_PLTE(reader.png, reader.info, &palette.entries, &palette.colours) == 0 ||
        palette.colours <= 0) {
        return false;
    }
    png_get_tRNS(reader.png, reader.info, &palette.transparency, &palette.transparent, nullptr);
    return true;
}

// The rows are decoded straight into the pixel array: four bytes a pixel, R G B A, or a
// palette index in the first quarter of each row, widened in place afterwards.
std::vector<png_bytep> RowsOf(Image& image) {
    const std::size_t width = static_cast<std::size_t>(image.width);
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    auto* bytes = reinterpret_cast<unsigned char*>(image.pixels.data());
    for (std::size_t y = 0; y < rows.size(); ++y) {
        rows[y] = bytes + y * width * 4;
    }
    return rows;
}

// Widens the palette index that leads each row into each pixel's colour and alpha.
ImageError WidenIndices(Image& image, const std::vector<png_bytep>& rows, const Palette& palette) {
    COLORREF table[256] = {};
    std::uint8_t alpha[256] = {};
    for (int i = 0; i < palette.colours && i < 256; ++i) {
        const png_color& entry = palette.entries[i];
        table[i] = PackColor(entry.red, entry.green, entry.blue);
        alpha[i] = i < palette.transparent ? palette.transparency[i] : 255;
    }
    const std::size_t width = static_cast<std::size_t>(image.width);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const unsigned char* indices = rows[y];
        COLORREF* line = image.pixels.data() + y * width;
        // From the right, so that no index is overwritten before it is read.
        for (std::size_t x = width; x-- > 0;) {
            const unsigned index = indices[x];
            if (index >= static_cast<unsigned>(palette.colours)) {
                return Refusal(ImageErrorCode::PaletteIndex);
            }
            line[x] = table[index];
            SetAlpha(image, y * width + x, alpha[index]);
        }
    }
    return {};
}

// Turns the bytes R G B A of each pixel into its colour and alpha, in place.
void UnpackRgba(Image& image) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(image.pixels.data());
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const unsigned char* p = bytes + 4 * i;
        const std::uint8_t alpha = p[3];  // before the pixel overwrites it
        image.pixels[i] = PackColor(p[0], p[1], p[2]);
        SetAlpha(image, i, alpha);
    }
}

}  // namespace

ImageError DecodePng(ByteSource& source, ImageInfo* info, Image* out) {
    Reader reader;
    if (reader.png == nullptr || reader.info == nullptr) {
        return Refusal(ImageErrorCode::OutOfMemory);
    }
    reader.context.source = &source;
    if (!ReadHeader(reader)) {
        return Failure(reader.context);
    }
    if (ImageError refused = CheckSize(reader, source); !refused.ok()) {
        return refused;
    }
    const png_uint_32 width = png_get_image_width(reader.png, reader.info);
    const png_uint_32 height = png_get_image_height(reader.png, reader.info);
    if (out == nullptr) {
        info->format = ImageFormat::Png;
        info->width = static_cast<std::int32_t>(width);
        info->height = static_cast<std::int32_t>(height);
        return {};
    }
    const bool indexed = png_get_color_type(reader.png, reader.info) == PNG_COLOR_TYPE_PALETTE;
    Palette palette;
    if (indexed && !ReadPalette(reader, palette)) {
        return Refusal(ImageErrorCode::BadPalette);
    }
    if (!SetUpTransforms(reader, indexed)) {
        return Failure(reader.context);
    }
    if (png_get_rowbytes(reader.png, reader.info) != (indexed ? 1 : 4) * std::size_t{width}) {
        return Refusal(ImageErrorCode::Corrupt, "unexpected row layout");
    }
    Image image;
    image.width = static_cast<std::int32_t>(width);
    image.height = static_cast<std::int32_t>(height);
    image.pixels.resize(std::size_t{width} * height);
    std::vector<png_bytep> rows = RowsOf(image);
    if (!ReadRows(reader, rows.data())) {
        return Failure(reader.context);
    }
    if (indexed) {
        if (ImageError refused = WidenIndices(image, rows, palette); !refused.ok()) {
            return refused;
        }
    } else {
        UnpackRgba(image);
    }
    *out = std::move(image);
    return {};
}

}  // namespace imageio_detail
