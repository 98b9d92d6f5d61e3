// PNG writing through libdeflate: each band of rows is filtered the way that suits it, and the
// filtered rows are compressed in parts on several threads and joined into one zlib stream.
// zlib only walks the compressed parts' blocks, to join them.
#include <libdeflate.h>
#include <zlib.h>

#include <zlib.h>
#include <cstdio>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/parallel.h"
#include "imageio/image_file.h"

namespace {

// libdeflate's level 6 sits where its ratio stops paying for its time on screenshots and maps.
constexpr int kCompressionLevel = 6;
// The data is compressed in parts of this many bytes, on several threads at once, and the parts
// are joined into one stream. Each part starts with no history: 1 MiB loses little by that.
constexpr std::size_t kPartBytes = std::size_t{1} << 20;
// The compressed stream goes out in IDAT chunks of this many bytes at most.
constexpr std::size_t kIdatChunkBytes = std::size_t{1} << 22;
// Rows filtered by one thread at a time.
// Rows filtered as one band: each band is either predicted row by row or left unfiltered.
constexpr std::size_t kBandRows = 32;
// The quick level at which both ways of filtering a band are compared.
constexpr int kJudgeLevel = 1;
// The bands tried first, to tell whether prediction pays anywhere in the picture.
constexpr std::size_t kSampledBands = 8;
// Each thread filters or compresses at least about this many bytes.
constexpr std::size_t kBytesPerThread = std::size_t{1} << 20;
// A band that compresses unfiltered to this fraction of its size or less is left unfiltered.
constexpr std::size_t kFlatRatio = 32;

enum Filter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };
constexpr int kFilterCount = 5;

void PutBe32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Writes one chunk: its length, type, data and checksum.
bool WriteChunk(std::FILE* fp, const char* type, const unsigned char* data, std::size_t size) {
    unsigned char head[8];
    PutBe32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    std::uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    if (size > 0) {  // a null buffer would start the checksum afresh
        crc = libdeflate_crc32(crc, data, size);
    }
    unsigned char tail[4];
    PutBe32(tail, crc);
    return std::fwrite(head, 1, 8, fp) == 8 &&
           (size == 0 || std::fwrite(data, 1, size, fp) == size) &&
           std::fwrite(tail, 1, 4, fp) == 4;
}

// One row of pixels as PNG bytes: R G B, or R G B A with uncovered pixels transparent black
// and a covered pixel's alpha 255 less its bits 24-31.
void RawRow(const COLORREF* in, const std::uint8_t* covered, std::size_t width,
            unsigned char* out) {
    if (covered != nullptr) {
        for (std::size_t x = 0; x < width; ++x, out += 4) {
            const COLORREF c = covered[x] != 0 ? in[x] : 0;
            out[0] = static_cast<unsigned char>(c);
            out[1] = static_cast<unsigned char>(c >> 8);
            out[2] = static_cast<unsigned char>(c >> 16);
            out[3] = static_cast<unsigned char>(covered[x] != 0 ? 0xFF - (c >> 24) : 0);
        }
    } else {
        for (std::size_t x = 0; x < width; ++x, out += 3) {
            out[0] = static_cast<unsigned char>(in[x]);
            out[1] = static_cast<unsigned char>(in[x] >> 8);
            out[2] = static_cast<unsigned char>(in[x] >> 16);
        }
    }
}

unsigned char Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return static_cast<unsigned char>(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

// Applies filter to row cur, whose previous row is prev (zeros above the first row).
void ApplyFilter(Filter filter, const unsigned char* cur, const unsigned char* prev, std::size_t n,
                 std::size_t bpp, unsigned char* out) {
    switch (filter) {
        case kNone:
            std::memcpy(out, cur, n);
            return;
        case kSub:
            std::memcpy(out, cur, bpp);
            for (std::size_t i = bpp; i < n; ++i) {
                out[i] = static_cast<unsigned char>(cur[i] - cur[i - bpp]);
            }
            return;
        case kUp:
            for (std::size_t i = 0; i < n; ++i) {
                out[i] = static_cast<unsigned char>(cur[i] - prev[i]);
            }
            return;
        case kAverage:
            for (std::size_t i = 0; i < bpp; ++i) {
                out[i] = static_cast<unsigned char>(cur[i] - prev[i] / 2);
            }
            for (std::size_t i = bpp; i < n; ++i) {
                out[i] = static_cast<unsigned char>(cur[i] - (cur[i - bpp] + prev[i]) / 2);
            }
            return;
        case kPaeth:
            for (std::size_t i = 0; i < bpp; ++i) {
                out[i] = static_cast<unsigned char>(cur[i] - prev[i]);
            }
            for (std::size_t i = bpp; i < n; ++i) {
                out[i] = static_cast<unsigned char>(cur[i] -
                                                    Paeth(cur[i - bpp], prev[i], prev[i - bpp]));
            }
            return;
    }
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// The picture's rows as PNG bytes.
struct RowSource {
    std::size_t width;
    const COLORREF* px;
    const std::uint8_t* cover;  // null: RGB without alpha
    std::size_t bpp;

    std::size_t RowBytes() const { return width * bpp; }
    void Raw(std::size_t y, unsigned char* out) const {
        RawRow(px + y * width, cover != nullptr ? cover + y * width : nullptr, width, out);
    }
};

// What one thread needs to filter bands: the row above a band, the band predicted and a quick
// compressor with room for its output.
struct Scratch {
    std::vector<unsigned char> above;
    std::vector<unsigned char> predicted;
    std::vector<unsigned char> packed;
    Compressor judge;

    Scratch(std::size_t rowBytes, std::size_t bandBytes)
        : above(rowBytes),
          predicted(bandBytes),
          packed(bandBytes),
          judge(libdeflate_alloc_compressor(kJudgeLevel)) {
        if (!judge) {
            throw std::bad_alloc();
        }
    }
};

// The filter whose residues for row cur, below prev, are smallest: the sum of the residues
// taken as signed distances from zero, for all five filters in one pass.
Filter CheapestFilter(const unsigned char* cur, const unsigned char* prev, std::size_t n,
                      std::size_t bpp) {
    std::uint64_t cost[kFilterCount] = {};
    const auto add = [&cost](int f, int residue) {
        const int v = static_cast<signed char>(static_cast<unsigned char>(residue));
        cost[f] += static_cast<std::uint64_t>(v < 0 ? -v : v);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const int x = cur[i];
        const int a = i >= bpp ? cur[i - bpp] : 0;
        const int b = prev[i];
        const int c = i >= bpp ? prev[i - bpp] : 0;
        add(kNone, x);
        add(kSub, x - a);
        add(kUp, x - b);
        add(kAverage, x - (a + b) / 2);
        add(kPaeth, x - Paeth(a, b, c));
    }
    return static_cast<Filter>(std::min_element(cost, cost + kFilterCount) - cost);
}

// Filters one band of rows, first..last-1, into out: each row a filter byte and its filtered
// bytes. Screenshots compress best unfiltered, where the compressor finds their repeats whole;
// gradients and photographs compress best predicted, each row with its cheapest filter. The
// band is compressed quickly both ways, and the smaller wins; a band that compresses to almost
// nothing unfiltered stays so without trying the other way.
bool FilterBand(const RowSource& rows, std::size_t first, std::size_t last, unsigned char* out,
                Scratch& scratch, bool trial) {
    const std::size_t n = rows.RowBytes();
    const std::size_t lineBytes = n + 1;
    const std::size_t size = (last - first) * lineBytes;
    for (std::size_t y = first; y < last; ++y) {
        unsigned char* line = out + (y - first) * lineBytes;
        line[0] = kNone;
        rows.Raw(y, line + 1);
    }
    if (!trial) {
        return false;
    }
    // 0: the result did not fit in the room, which is the band's own size.
    const std::size_t unfiltered = libdeflate_deflate_compress(
        scratch.judge.get(), out, size, scratch.packed.data(), scratch.packed.size());
    if (unfiltered != 0 && unfiltered <= size / kFlatRatio) {
        return false;
    }
    if (first > 0) {
        rows.Raw(first - 1, scratch.above.data());
    } else {
        std::fill(scratch.above.begin(), scratch.above.end(), 0);
    }
    unsigned char* predicted = scratch.predicted.data();
    for (std::size_t y = first; y < last; ++y) {
        const unsigned char* cur = out + (y - first) * lineBytes + 1;
        const unsigned char* prev = y > first ? cur - lineBytes : scratch.above.data();
        const Filter filter = CheapestFilter(cur, prev, n, rows.bpp);
        unsigned char* line = predicted + (y - first) * lineBytes;
        line[0] = filter;
        ApplyFilter(filter, cur, prev, n, rows.bpp, line + 1);
    }
    const std::size_t packed = libdeflate_deflate_compress(
        scratch.judge.get(), predicted, size, scratch.packed.data(), scratch.packed.size());
    if (packed != 0 && (unfiltered == 0 || packed < unfiltered)) {
        std::memcpy(out, predicted, size);
        return true;
    }
    return false;
}

// Runs work(state, i) for every i below count, of bytes of data in all, on the threads this process
// may use, each thread with its own state from make(); false when memory ran out.
template <typename Make, typename Work>
bool RunParts(std::size_t count, std::size_t bytes, Make make, Work work) {
    // A thread is started only for a share of the work that pays for its start.
    const std::size_t wanted = std::max<std::size_t>(1, bytes / kBytesPerThread);
    const int threads =
        static_cast<int>(std::min({count, wanted, static_cast<std::size_t>(UsableThreads())}));
    std::atomic<std::size_t> next{0};
    try {
        RunTasks(static_cast<std::size_t>(threads), threads, [&](std::size_t) {
            auto state = make();
            for (std::size_t i = next++; i < count; i = next++) {
                if (!work(state, i)) {
                    throw std::bad_alloc();
                }
            }
        });
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Filters every row into out, band by band on several threads; false when memory ran out.
bool FilterAll(const RowSource& rows, std::size_t height, unsigned char* out) {
    const std::size_t lineBytes = rows.RowBytes() + 1;
    const std::size_t bands = (height + kBandRows - 1) / kBandRows;
    const auto make = [&] { return Scratch(rows.RowBytes(), lineBytes * kBandRows); };
    const auto filter = [&](Scratch& scratch, std::size_t band, bool trial) {
        const std::size_t first = band * kBandRows;
        return FilterBand(rows, first, std::min(height, first + kBandRows), out + first * lineBytes,
                          scratch, trial);
    };
    // A few bands spread over the picture are tried first. Where prediction wins none of them,
    // as on screenshots, the other bands are left unfiltered untried.
    std::vector<unsigned char> sampled(bands, 0);
    std::atomic<bool> predictionWins{bands <= kSampledBands};
    if (bands > kSampledBands) {
        // Each sampled band gets a thread of its own: they are few, and all the rest waits.
        const bool done = RunParts(kSampledBands, kSampledBands * kBytesPerThread, make,
                                   [&](Scratch& scratch, std::size_t i) {
                                       const std::size_t band =
                                           (2 * i + 1) * bands / (2 * kSampledBands);
                                       sampled[band] = 1;
                                       if (filter(scratch, band, true)) {
                                           predictionWins = true;
                                       }
                                       return true;
                                   });
        if (!done) {
            return false;
        }
    }
    const bool trial = predictionWins;
    return RunParts(bands, height * lineBytes, make, [&](Scratch& scratch, std::size_t band) {
        if (sampled[band] == 0) {
            filter(scratch, band, trial);
        }
        return true;
    });
}

// Makes a raw deflate stream of size bytes end on a byte boundary without a final block, so
// that another stream can follow it: its last block is marked not final and an empty stored
// block ends it. data must have room for 6 more bytes. Returns the new size, or 0 when the
// stream does not decode.
std::size_t Unfinish(unsigned char* data, std::size_t size) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        return 0;
    }
    z.next_in = data;
    z.avail_in = static_cast<uInt>(size);
    std::vector<unsigned char> sink(std::size_t{1} << 16);
    // Where the header of the block being decoded lies: its first bit says whether it is final;
    // and how many bits of the last byte the final block leaves unused.
    std::size_t headerByte = 0;
    unsigned headerBit = 1;
    int unused = -1;
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = sink.data();
        z.avail_out = static_cast<uInt>(sink.size());
        status = inflate(&z, Z_BLOCK);
        // At the end of a block, data_type holds the bits left in the last byte read, and 64
        // when the block was the final one.
        if (status == Z_OK && (z.data_type & 128) != 0) {
            const int left = z.data_type & 7;
            const std::size_t read = static_cast<std::size_t>(z.next_in - data);
            if ((z.data_type & 64) != 0) {
                unused = read == size ? left : -1;
            } else {
                headerByte = left != 0 ? read - 1 : read;
                headerBit = left != 0 ? 0x100u >> left : 1u;
            }
        }
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END || unused < 0 || headerByte >= size) {
        return 0;
    }
    data[headerByte] = static_cast<unsigned char>(data[headerByte] & ~headerBit);
    std::size_t end = size;
    data[end - 1] = static_cast<unsigned char>(data[end - 1] & (0xFFu >> unused));
    // The stored block's 3 header bits, zeros, then its length 0 and the length's complement.
    if (unused < 3) {
        data[end++] = 0;
    }
    for (unsigned char byte : {0x00, 0x00, 0xFF, 0xFF}) {
        data[end++] = byte;
    }
    return end;
}

// One part of the data, compressed on its own.
struct Part {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
    std::uint32_t adler = 1;
};

// Compresses size bytes as one zlib stream into out: parts of the data are compressed on
// several threads and joined. false when memory ran out.
bool Compress(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out) {
    const std::size_t count = std::max<std::size_t>(1, (size + kPartBytes - 1) / kPartBytes);
    std::vector<Part> parts(count);
    const bool compressed = RunParts(
        count, size,
        [] {
            Compressor compressor(libdeflate_alloc_compressor(kCompressionLevel));
            if (!compressor) {
                throw std::bad_alloc();
            }
            return compressor;
        },
        [&](Compressor& compressor, std::size_t i) {
            const unsigned char* in = data + i * kPartBytes;
            const std::size_t n = std::min(kPartBytes, size - i * kPartBytes);
            const std::size_t room = libdeflate_deflate_compress_bound(compressor.get(), n) + 6;
            Part& part = parts[i];
            part.bytes.reset(new (std::nothrow) unsigned char[room]);
            if (!part.bytes) {
                return false;
            }
            part.size =
                libdeflate_deflate_compress(compressor.get(), in, n, part.bytes.get(), room);
            if (part.size != 0 && i + 1 < count) {
                part.size = Unfinish(part.bytes.get(), part.size);
            }
            part.adler = libdeflate_adler32(1, in, n);
            return part.size != 0;
        });
    if (!compressed) {
        return false;
    }
    std::size_t total = 2 + 4;
    for (const Part& part : parts) {
        total += part.size;
    }
    try {
        out.resize(total);
    } catch (const std::bad_alloc&) {
        return false;
    }
    out[0] = 0x78;  // deflate with a 32 KiB window
    out[1] = 0x9C;  // the default level; the header's checksum
    std::size_t at = 2;
    uLong adler = parts[0].adler;
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(out.data() + at, parts[i].bytes.get(), parts[i].size);
        at += parts[i].size;
        if (i > 0) {
            const std::size_t n = std::min(kPartBytes, size - i * kPartBytes);
            adler = adler32_combine(adler, parts[i].adler, static_cast<z_off_t>(n));
        }
    }
    PutBe32(out.data() + at, static_cast<std::uint32_t>(adler));
    return true;
}

}  // namespace

bool WritePng(std::FILE* fp, std::int32_t w, std::int32_t h, const COLORREF* px,
              const std::uint8_t* cover, bool alpha) {
    if (fp == nullptr || px == nullptr || w <= 0 || h <= 0) {
        return false;
    }
    const std::uint8_t* written = alpha ? cover : nullptr;
    const std::size_t bpp = written != nullptr ? 4 : 3;
    const std::size_t filteredSize =
        static_cast<std::size_t>(h) * (static_cast<std::size_t>(w) * bpp + 1);
    std::unique_ptr<unsigned char[]> filtered(new (std::nothrow) unsigned char[filteredSize]);
    const RowSource rows{static_cast<std::size_t>(w), px, written, bpp};
    if (!filtered || !FilterAll(rows, static_cast<std::size_t>(h), filtered.get())) {
        return false;
    }
    std::vector<unsigned char> stream;
    if (!Compress(filtered.get(), filteredSize, stream)) {
        return false;
    }
    filtered.reset();

    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char header[13];
    PutBe32(header, static_cast<std::uint32_t>(w));
    PutBe32(header + 4, static_cast<std::uint32_t>(h));
    header[8] = 8;                           // bits a channel
    header[9] = written != nullptr ? 6 : 2;  // RGBA, RGB
    header[10] = 0;                          // deflate
    header[11] = 0;                          // adaptive filtering
    header[12] = 0;                          // not interlaced
    bool ok = std::fwrite(kSignature, 1, sizeof kSignature, fp) == sizeof kSignature &&
              WriteChunk(fp, "IHDR", header, sizeof header);
    for (std::size_t at = 0; ok && at < stream.size(); at += kIdatChunkBytes) {
        ok = WriteChunk(fp, "IDAT", stream.data() + at,
                        std::min(kIdatChunkBytes, stream.size() - at));
    }
    ok = ok && WriteChunk(fp, "IEND", nullptr, 0);
    return ok && std::fflush(fp) == 0 && std::ferror(fp) == 0;
}
