// PNG writing through libdeflate: a picture of few colours as palette indices or grey levels,
// else as RGB or RGBA; each band of rows is filtered the way that suits it, and the filtered
// rows are compressed in parts on several threads and joined into one zlib stream. zlib only
// combines the parts' checksums.
#include <libdeflate.h>
#include <zlib.h>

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
#include "imageio/deflate_blocks.h"
#include "imageio/image_file.h"
#include "imageio/png_palette.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// libdeflate's level 6 sits where its ratio stops paying for its time on screenshots and maps.
constexpr int kCompressionLevel = 6;
// A picture predicted throughout on a single thread: its residues hold few repeats for level 6
// to find, and alone it takes half again the time of a quick level for a few per cent.
constexpr int kPredictedAloneLevel = 2;
// Palette indices or grey levels left unfiltered, on a single thread: level 6's lazy matching
// walks long chains of short repeats in them, taking twice the time of level 4 for no gain.
constexpr int kIndicesAloneLevel = 4;
// The data is compressed in parts of at least this many bytes, one a thread, and the parts are
// joined into one stream. Each part starts with no history: 1 MiB loses little by that, and a
// single thread compresses the whole stream as one part.
constexpr std::size_t kPartBytes = std::size_t{1} << 20;
// Parts of grey levels or palette indices are this many times smaller.
constexpr std::size_t kSmallPixelParts = 4;
// The compressed stream goes out in IDAT chunks of this many bytes at most.
constexpr std::size_t kIdatChunkBytes = std::size_t{1} << 22;
// Rows filtered as one band: each band is either predicted row by row or left unfiltered.
constexpr std::size_t kBandRows = 32;
// The quick level at which both ways of filtering a band are compared: level 1 for the sampled
// rows of grey levels and indices, where level 2 misjudges tile maps, and level 2 elsewhere,
// which gives the same verdicts on RGB rows in about half the time.
constexpr int kJudgeLevel = 1;
constexpr int kBandJudgeLevel = 2;
// The bands tried first, to tell whether prediction pays anywhere in the picture, and the rows
// of each that are tried.
constexpr std::size_t kSampledBands = 4;
constexpr std::size_t kSampleRows = 4;
// The rows at the top of each band that are compressed both ways on trial.
constexpr std::size_t kJudgedRows = 8;
// Each thread filters or compresses at least about this many bytes.
constexpr std::size_t kBytesPerThread = std::size_t{1} << 20;
// A band that compresses unfiltered to this fraction of its size or less is left unfiltered.
constexpr std::size_t kFlatRatio = 32;
// A band of RGB or RGBA pixels on trial whose first rows repeat the colour before in at least
// this many eighths of their pixels is flat colour or text, which compresses best unfiltered: it
// is left so untried. Grey levels and indices repeat so on gradients too, where prediction pays.
constexpr std::size_t kRepeatEighths = 7;

// A picture of at most 256 colours is written as palette indices of 1, 2, 4 or 8 bits, or as
// grey levels where all are grey and there are more than this many: packed indices put more
// rows in the compressor's reach than a byte a pixel, and grey levels keep gradients that
// prediction follows.
constexpr std::size_t kPackedGreyLevels = 16;

enum Filter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };
constexpr int kFilterCount = 5;

// How the pixels are laid out in a row: the PNG colour types written.
enum class Layout : std::uint8_t { Rgb = 2, Rgba = 6, Grey = 0, Palette = 3 };

void PutBe32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Bytes left as they are found, for the filtered rows. A buffer of several MiB is mapped in
// huge pages where the system lends them: fresh memory in small pages takes a fault for each
// 4 KiB first written, and those faults cost more than filtering the rows into it.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer() {
#if defined(__linux__)
        if (mapped_ != nullptr) {
            munmap(mapped_, mappedSize_);
            return;
        }
#endif
        delete[] data_;
    }

    // false when memory ran out.
    bool Allocate(std::size_t size) {
#if defined(__linux__)
        constexpr std::size_t kHugePage = std::size_t{2} << 20;
        if (size >= kHugePage) {
            // Room to start on a huge page's boundary, and to end on one.
            const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
            mappedSize_ = rounded + kHugePage;
            void* at = mmap(nullptr, mappedSize_, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (at != MAP_FAILED) {
                mapped_ = at;
                const auto address = reinterpret_cast<std::uintptr_t>(at);
                const std::uintptr_t aligned = (address + kHugePage - 1) / kHugePage * kHugePage;
                data_ = static_cast<unsigned char*>(at) + (aligned - address);
                // Where huge pages are not lent, the buffer is in small pages, as it would be.
                madvise(data_, rounded, MADV_HUGEPAGE);
                return true;
            }
        }
#endif
        data_ = new (std::nothrow) unsigned char[size];
        return data_ != nullptr;
    }
    unsigned char* data() const {
        return data_;
    }

private:
    unsigned char* data_ = nullptr;
#if defined(__linux__)
    void* mapped_ = nullptr;
    std::size_t mappedSize_ = 0;
#endif
};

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

#if defined(__x86_64__) || defined(__i386__)
// Pixels of a row as R G B, four at a time by a byte shuffle; the last ones are left to the
// caller, since each store writes 4 bytes past the 12 it fills. Returns the pixels done.
__attribute__((target("ssse3"))) std::size_t ShuffleRgb(const COLORREF* in, std::size_t width,
                                                        unsigned char* out) {
    const __m128i order = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    std::size_t x = 0;
    for (; x + 6 <= width; x += 4, out += 12) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(four, order));
    }
    return x;
}

// Whether this processor has the byte shuffle.
const bool kHasShuffle = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
#endif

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
        return;
    }
    std::size_t x = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (kHasShuffle) {
        x = ShuffleRgb(in, width, out);
        out += 3 * x;
    }
#endif
    for (; x < width; ++x, out += 3) {
        out[0] = static_cast<unsigned char>(in[x]);
        out[1] = static_cast<unsigned char>(in[x] >> 8);
        out[2] = static_cast<unsigned char>(in[x] >> 16);
    }
}

// The predictor of the Paeth filter, without branches so that the loops over a row vectorise.
inline int Paeth(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bc;
}

// Applies filter to row cur, whose previous row is prev (zeros above the first row).
void ApplyFilter(Filter filter, const unsigned char* __restrict cur,
                 const unsigned char* __restrict prev, std::size_t n, std::size_t bpp,
                 unsigned char* __restrict out) {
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

// Grey levels or palette indices of depth bits each, packed from the high bits of each byte.
void IndexRow(const COLORREF* in, std::size_t width, const png_palette::ColourSet* colours,
              int depth, unsigned char* out) {
    if (colours == nullptr) {
        for (std::size_t x = 0; x < width; ++x) {
            out[x] = static_cast<unsigned char>(in[x]);
        }
        return;
    }
    // Every pixel is looked up: a lookup takes less than a mispredicted branch on a change of
    // colour, which anti-aliased text holds at every few pixels.
    if (depth == 8) {
        for (std::size_t x = 0; x < width; ++x) {
            out[x] = colours->IndexOf(in[x] & 0xFFFFFF);
        }
        return;
    }
    // Runs of one colour are common: each is looked up once.
    COLORREF last = in[0] & 0xFFFFFF;
    unsigned index = colours->IndexOf(last);
    const int perByte = 8 / depth;
    unsigned byte = 0;
    int filled = 0;  // indices in byte
    for (std::size_t x = 0; x < width; ++x) {
        const COLORREF c = in[x] & 0xFFFFFF;
        if (c != last) {
            last = c;
            index = colours->IndexOf(c);
        }
        byte = (byte << depth) | index;
        if (++filled == perByte) {
            *out++ = static_cast<unsigned char>(byte);
            byte = 0;
            filled = 0;
        }
    }
    if (filled != 0) {
        *out = static_cast<unsigned char>(byte << (depth * (perByte - filled)));
    }
}

// The picture's rows as PNG bytes.
struct RowSource {
    std::size_t width;
    const COLORREF* px;
    const std::uint8_t* cover;  // Rgba only
    Layout layout;
    const png_palette::ColourSet* colours;  // Palette only
    int depth;                              // bits a pixel's grey level or index

    // Bytes a pixel, or 1 where a pixel takes a byte or less: the distance the filters look back.
    std::size_t Bpp() const { return layout == Layout::Rgb ? 3 : layout == Layout::Rgba ? 4 : 1; }
    std::size_t RowBytes() const {
        return layout == Layout::Rgb    ? width * 3
               : layout == Layout::Rgba ? width * 4
                                        : (width * static_cast<std::size_t>(depth) + 7) / 8;
    }
    void Raw(std::size_t y, unsigned char* out) const {
        const COLORREF* row = px + y * width;
        if (layout == Layout::Rgb || layout == Layout::Rgba) {
            RawRow(row, cover != nullptr ? cover + y * width : nullptr, width, out);
        } else {
            IndexRow(row, width, colours, depth, out);
        }
    }
};

// What one thread needs to filter bands: the row above a band, a row under each filter, the
// band predicted and a quick compressor with room for its output.
struct Scratch {
    std::vector<unsigned char> above;
    std::vector<unsigned char> residues;
    std::vector<unsigned char> predicted;
    std::vector<unsigned char> packed;
    Compressor judge;

    Scratch(std::size_t rowBytes, std::size_t bandBytes, int judgeLevel = kJudgeLevel)
        : above(rowBytes),
          residues(rowBytes * kFilterCount),
          predicted(bandBytes),
          packed(bandBytes),
          judge(libdeflate_alloc_compressor(judgeLevel)) {
        if (!judge) {
            throw std::bad_alloc();
        }
    }
};

// The residues of a row summed as signed distances from zero: the smaller, the better the
// filter predicted it.
std::uint32_t ResidueCost(const unsigned char* residues, std::size_t n) {
    std::uint32_t cost = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int v = static_cast<signed char>(residues[i]);
        cost += static_cast<std::uint32_t>(v < 0 ? -v : v);
    }
    return cost;
}

// Filters row cur, below prev, into out with the filter whose residues cost least, each filter
// tried into residues (room for kFilterCount rows); returns that filter.
Filter CheapestFilter(const unsigned char* cur, const unsigned char* prev, std::size_t n,
                      std::size_t bpp, unsigned char* residues, unsigned char* out) {
    Filter best = kNone;
    std::uint32_t bestCost = ResidueCost(cur, n);
    for (int f = kSub; f < kFilterCount; ++f) {
        unsigned char* tried = residues + static_cast<std::size_t>(f) * n;
        ApplyFilter(static_cast<Filter>(f), cur, prev, n, bpp, tried);
        const std::uint32_t cost = ResidueCost(tried, n);
        if (cost < bestCost) {
            bestCost = cost;
            best = static_cast<Filter>(f);
        }
    }
    std::memcpy(out, best == kNone ? cur : residues + static_cast<std::size_t>(best) * n, n);
    return best;
}

// Whether the picture's rows first..last-1 repeat the colour of the pixel before in at least
// kRepeatEighths of their pixels.
bool RepeatsMostly(const RowSource& rows, std::size_t first, std::size_t last) {
    std::size_t repeats = 0;
    for (std::size_t y = first; y < last; ++y) {
        const COLORREF* row = rows.px + y * rows.width;
        for (std::size_t x = 1; x < rows.width; ++x) {
            repeats += ((row[x] ^ row[x - 1]) & 0xFFFFFF) == 0 ? 1 : 0;
        }
    }
    return repeats * 8 >= (last - first) * rows.width * kRepeatEighths;
}

// How the rows of a band are filtered.
enum class BandMode : std::uint8_t {
    Unfiltered,
    Predicted,  // each row with its cheapest filter
    Trial,      // the smaller of the two at a quick level
};

// Filters one band of rows, first..last-1, into out: each row a filter byte and its filtered
// bytes. Screenshots compress best unfiltered, where the compressor finds their repeats whole;
// gradients and photographs compress best predicted, each row with its cheapest filter. On
// trial the band's first rows are compressed quickly both ways, and the smaller wins for the
// whole band; a band whose first rows compress to almost nothing unfiltered stays so without
// trying the other way, and so does one of RGB or RGBA pixels whose first rows mostly repeat
// the colour before. Returns whether the band was predicted.
bool FilterBand(const RowSource& rows, std::size_t first, std::size_t last, unsigned char* out,
                Scratch& scratch, BandMode mode) {
    const std::size_t n = rows.RowBytes();
    const std::size_t lineBytes = n + 1;
    const std::size_t size = (last - first) * lineBytes;
    for (std::size_t y = first; y < last; ++y) {
        unsigned char* line = out + (y - first) * lineBytes;
        line[0] = kNone;
        rows.Raw(y, line + 1);
    }
    if (mode == BandMode::Unfiltered) {
        return false;
    }
    // On trial, the band's first rows are compressed both ways. 0: the result did not fit in
    // the room, which is the size compressed.
    const std::size_t judgedEnd = std::min(last, first + kJudgedRows);
    const std::size_t judged = (judgedEnd - first) * lineBytes;
    std::size_t unfiltered = 0;
    if (mode == BandMode::Trial) {
        if (rows.Bpp() > 1 && RepeatsMostly(rows, first, judgedEnd)) {
            return false;
        }
        unfiltered = libdeflate_deflate_compress(scratch.judge.get(), out, judged,
                                                 scratch.packed.data(), scratch.packed.size());
        if (unfiltered != 0 && unfiltered <= judged / kFlatRatio) {
            return false;
        }
    }
    if (first > 0) {
        rows.Raw(first - 1, scratch.above.data());
    } else {
        std::fill(scratch.above.begin(), scratch.above.end(), 0);
    }
    unsigned char* predicted = scratch.predicted.data();
    const auto predict = [&](std::size_t from, std::size_t to) {
        for (std::size_t y = from; y < to; ++y) {
            const unsigned char* cur = out + (y - first) * lineBytes + 1;
            const unsigned char* prev = y > first ? cur - lineBytes : scratch.above.data();
            unsigned char* line = predicted + (y - first) * lineBytes;
            line[0] = CheapestFilter(cur, prev, n, rows.Bpp(), scratch.residues.data(), line + 1);
        }
    };
    predict(first, judgedEnd);
    if (mode == BandMode::Trial) {
        const std::size_t packed = libdeflate_deflate_compress(
            scratch.judge.get(), predicted, judged, scratch.packed.data(), scratch.packed.size());
        if (packed == 0 || (unfiltered != 0 && packed >= unfiltered)) {
            return false;
        }
    }
    predict(judgedEnd, last);
    std::memcpy(out, predicted, size);
    return true;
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
// mode tells whether every band was left unfiltered or predicted without trial, or else that
// each band was tried.
bool FilterAll(const RowSource& rows, std::size_t height, unsigned char* out, BandMode& mode) {
    const std::size_t lineBytes = rows.RowBytes() + 1;
    const std::size_t bands = (height + kBandRows - 1) / kBandRows;
    const auto make = [&] {
        return Scratch(rows.RowBytes(), lineBytes * kBandRows, kBandJudgeLevel);
    };
    // A few rows from bands spread over the picture are tried first. Where prediction wins none
    // of them, as on screenshots, every band is left unfiltered untried; where it wins them all,
    // as on gradients and maps, every band is predicted untried. Else each band is tried.
    mode = BandMode::Trial;
    if (bands > kSampledBands) {
        // On this thread: the samples are too small to pay for starting others.
        std::size_t wins = 0;
        try {
            Scratch scratch(rows.RowBytes(), lineBytes * kSampleRows,
                            rows.Bpp() > 1 ? kBandJudgeLevel : kJudgeLevel);
            for (std::size_t i = 0; i < kSampledBands; ++i) {
                const std::size_t first = (2 * i + 1) * bands / (2 * kSampledBands) * kBandRows;
                const std::size_t last = std::min(height, first + kSampleRows);
                wins +=
                    FilterBand(rows, first, last, out + first * lineBytes, scratch, BandMode::Trial)
                        ? 1
                        : 0;
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        mode = wins == 0               ? BandMode::Unfiltered
               : wins == kSampledBands ? BandMode::Predicted
                                       : BandMode::Trial;
    }
    if (mode == BandMode::Unfiltered) {
        // The rows as they are need no scratch.
        return RunParts(
            bands, height * lineBytes, [] { return 0; },
            [&](int, std::size_t band) {
                const std::size_t first = band * kBandRows;
                const std::size_t last = std::min(height, first + kBandRows);
                for (std::size_t y = first; y < last; ++y) {
                    unsigned char* line = out + y * lineBytes;
                    line[0] = kNone;
                    rows.Raw(y, line + 1);
                }
                return true;
            });
    }
    return RunParts(bands, height * lineBytes, make, [&](Scratch& scratch, std::size_t band) {
        const std::size_t first = band * kBandRows;
        FilterBand(rows, first, std::min(height, first + kBandRows), out + first * lineBytes,
                   scratch, mode);
        return true;
    });
}

// Makes a raw deflate stream of size bytes end on a byte boundary without a final block, so
// that another stream can follow it: its last block is marked not final and an empty stored
// block ends it. data must have room for 6 more bytes. Returns the new size, or 0 when the
// stream does not decode.
std::size_t Unfinish(unsigned char* data, std::size_t size) {
    deflate_blocks::FinalBlock last;
    if (!deflate_blocks::FindFinalBlock(data, size, last)) {
        return 0;
    }
    data[last.headerBit / 8] =
        static_cast<unsigned char>(data[last.headerBit / 8] & ~(1u << (last.headerBit % 8)));
    // The bits of the last byte that the stream leaves unused, which are zero.
    const std::size_t unused = (8 - last.endBit % 8) % 8;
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
bool Compress(const unsigned char* data, std::size_t size, std::size_t partBytes, int level,
              std::vector<unsigned char>& out) {
    // As many parts as threads can compress at once, each of partBytes or more, alike in size,
    // and a thread for each.
    const std::size_t count =
        std::clamp<std::size_t>(size / partBytes, 1, static_cast<std::size_t>(UsableThreads()));
    const auto partStart = [&](std::size_t i) { return size * i / count; };
    std::vector<Part> parts(count);
    const bool compressed = RunParts(
        count, count * kBytesPerThread,
        [level] {
            Compressor compressor(libdeflate_alloc_compressor(level));
            if (!compressor) {
                throw std::bad_alloc();
            }
            return compressor;
        },
        [&](Compressor& compressor, std::size_t i) {
            const unsigned char* in = data + partStart(i);
            const std::size_t n = partStart(i + 1) - partStart(i);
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
            const std::size_t n = partStart(i + 1) - partStart(i);
            adler = adler32_combine(adler, parts[i].adler, static_cast<z_off_t>(n));
        }
    }
    PutBe32(out.data() + at, static_cast<std::uint32_t>(adler));
    return true;
}

// How the picture is best laid out: palette indices or grey levels where it has few colours
// and no alpha is written, else RGB or RGBA. false when memory ran out.
bool ChooseLayout(std::size_t width, std::size_t height, const COLORREF* px,
                  const std::uint8_t* written, png_palette::ColourSet& colours, RowSource& rows) {
    rows = {width, px, written, written != nullptr ? Layout::Rgba : Layout::Rgb, nullptr, 8};
    if (written != nullptr) {
        return true;
    }
    try {
        if (!png_palette::FindColours(px, width * height, colours)) {
            return true;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::size_t count = colours.Colours().size();
    if (png_palette::AllGrey(colours) && count > kPackedGreyLevels) {
        rows.layout = Layout::Grey;
        return true;
    }
    rows.layout = Layout::Palette;
    rows.colours = &colours;
    rows.depth = count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;
    return true;
}

}  // namespace

bool WritePng(std::FILE* fp, std::int32_t w, std::int32_t h, const COLORREF* px,
              const std::uint8_t* cover, bool alpha) {
    if (fp == nullptr || px == nullptr || w <= 0 || h <= 0) {
        return false;
    }
    const std::size_t width = static_cast<std::size_t>(w);
    const std::size_t height = static_cast<std::size_t>(h);
    png_palette::ColourSet colours;
    RowSource rows{};
    if (!ChooseLayout(width, height, px, alpha ? cover : nullptr, colours, rows)) {
        return false;
    }
    const std::size_t filteredSize = height * (rows.RowBytes() + 1);
    BandMode mode = BandMode::Trial;
    std::vector<unsigned char> stream;
    {
        ByteBuffer filtered;
        if (!filtered.Allocate(filteredSize) || !FilterAll(rows, height, filtered.data(), mode)) {
            return false;
        }
        // Grey levels and indices take fewer bytes for as many pixels, and are slower to
        // compress.
        const std::size_t partBytes = rows.Bpp() == 1 ? kPartBytes / kSmallPixelParts : kPartBytes;
        int level = kCompressionLevel;
        if (UsableThreads() == 1 && mode == BandMode::Predicted) {
            level = kPredictedAloneLevel;
        } else if (UsableThreads() == 1 && mode == BandMode::Unfiltered && rows.Bpp() == 1) {
            level = kIndicesAloneLevel;
        }
        if (!Compress(filtered.data(), filteredSize, partBytes, level, stream)) {
            return false;
        }
    }

    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char header[13];
    PutBe32(header, static_cast<std::uint32_t>(w));
    PutBe32(header + 4, static_cast<std::uint32_t>(h));
    header[8] = static_cast<unsigned char>(rows.depth);   // bits a channel or an index
    header[9] = static_cast<unsigned char>(rows.layout);  // the colour type
    header[10] = 0;                                       // deflate
    header[11] = 0;                                       // adaptive filtering
    header[12] = 0;                                       // not interlaced
    bool ok = std::fwrite(kSignature, 1, sizeof kSignature, fp) == sizeof kSignature &&
              WriteChunk(fp, "IHDR", header, sizeof header);
    if (ok && rows.layout == Layout::Palette) {
        std::array<unsigned char, 3 * png_palette::kMaxColours> palette{};
        std::size_t at = 0;
        for (COLORREF c : colours.Colours()) {
            palette[at++] = static_cast<unsigned char>(c);
            palette[at++] = static_cast<unsigned char>(c >> 8);
            palette[at++] = static_cast<unsigned char>(c >> 16);
        }
        ok = WriteChunk(fp, "PLTE", palette.data(), at);
    }
    for (std::size_t at = 0; ok && at < stream.size(); at += kIdatChunkBytes) {
        ok = WriteChunk(fp, "IDAT", stream.data() + at,
                        std::min(kIdatChunkBytes, stream.size() - at));
    }
    ok = ok && WriteChunk(fp, "IEND", nullptr, 0);
    return ok && std::fflush(fp) == 0 && std::ferror(fp) == 0;
}
