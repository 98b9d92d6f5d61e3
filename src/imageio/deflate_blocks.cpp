// A deflate block walker: it decodes every symbol's code and skips its extra bits, but copies
// nothing, so its cost follows the number of symbols rather than the bytes they stand for.
#include "imageio/deflate_blocks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <vector>

namespace deflate_blocks {

namespace {

constexpr int kMaxCodeBits = 15;
constexpr int kEndOfBlock = 256;
constexpr int kLastLengthSymbol = 285;
constexpr int kLastDistanceSymbol = 29;

// Extra bits after each length symbol from 257, and after each distance symbol.
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the lengths of the code-length code.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// The stream's bits, lowest first; zeros past its end, which Overrun then tells.
class Bits {
public:
    Bits(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    std::uint32_t Peek(int n) {
        if (count_ < n) {
            Fill();
        }
        return static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << n) - 1));
    }
    void Skip(int n) {
        buffer_ >>= n;
        count_ -= n;
    }
    std::uint32_t Take(int n) {
        const std::uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    std::size_t Position() const { return read_ * 8 - static_cast<std::size_t>(count_); }
    bool Overrun() const { return Position() > size_ * 8; }
    void AlignToByte() { Skip(count_ % 8); }
    // Moves on by bytes, from a byte boundary.
    void SkipBytes(std::size_t n) {
        read_ = Position() / 8 + n;
        buffer_ = 0;
        count_ = 0;
    }

private:
    void Fill() {
        while (count_ <= 56) {
            const std::uint64_t byte = read_ < size_ ? data_[read_] : 0;
            buffer_ |= byte << count_;
            ++read_;
            count_ += 8;
        }
    }

    const unsigned char* data_;
    std::size_t size_;
    std::size_t read_ = 0;  // bytes taken into the buffer
    std::uint64_t buffer_ = 0;
    int count_ = 0;  // bits in the buffer
};

// A canonical Huffman code as a table indexed by the next bits of the stream: each entry holds
// its symbol and its code's length, 0 where no code begins so.
class Code {
public:
    void Build(const std::uint8_t* lengths, int symbols) {
        std::array<int, kMaxCodeBits + 1> counts{};
        bits_ = 0;
        for (int s = 0; s < symbols; ++s) {
            ++counts[lengths[s]];
            bits_ = std::max<int>(bits_, lengths[s]);
        }
        table_.assign(std::size_t{1} << bits_, 0);
        if (bits_ == 0) {
            return;
        }
        std::array<std::uint32_t, kMaxCodeBits + 1> next{};
        std::uint32_t code = 0;
        counts[0] = 0;
        for (int len = 1; len <= kMaxCodeBits; ++len) {
            code = (code + static_cast<std::uint32_t>(counts[len - 1])) << 1;
            next[len] = code;
        }
        for (int s = 0; s < symbols; ++s) {
            const int len = lengths[s];
            if (len == 0) {
                continue;
            }
            // The stream holds a code's bits highest first: the table's index reverses them.
            const std::uint32_t c = next[len]++;
            std::uint32_t reversed = 0;
            for (int b = 0; b < len; ++b) {
                reversed |= ((c >> b) & 1u) << (len - 1 - b);
            }
            for (std::size_t i = reversed; i < table_.size(); i += std::size_t{1} << len) {
                table_[i] = static_cast<std::uint16_t>(s << 4 | len);
            }
        }
    }
    // The next symbol, or -1 where no code matches.
    int Decode(Bits& bits) const {
        if (bits_ == 0) {
            return -1;
        }
        const std::uint16_t entry = table_[bits.Peek(bits_)];
        if (entry == 0) {
            return -1;
        }
        bits.Skip(entry & 15);
        return entry >> 4;
    }

private:
    std::vector<std::uint16_t> table_;
    int bits_ = 0;
};

// Reads a dynamic block's code lengths into its two codes; false when they do not decode.
bool ReadDynamicCodes(Bits& bits, Code& literals, Code& distances) {
    const int literalCount = static_cast<int>(bits.Take(5)) + 257;
    const int distanceCount = static_cast<int>(bits.Take(5)) + 1;
    const int lengthCodes = static_cast<int>(bits.Take(4)) + 4;
    std::array<std::uint8_t, 19> codeLengths{};
    for (int i = 0; i < lengthCodes; ++i) {
        codeLengths[kCodeLengthOrder[static_cast<std::size_t>(i)]] =
            static_cast<std::uint8_t>(bits.Take(3));
    }
    Code lengthCode;
    lengthCode.Build(codeLengths.data(), static_cast<int>(codeLengths.size()));
    std::array<std::uint8_t, 288 + 32> lengths{};
    const int total = literalCount + distanceCount;
    for (int i = 0; i < total;) {
        const int symbol = lengthCode.Decode(bits);
        if (symbol < 0) {
            return false;
        }
        if (symbol < 16) {
            lengths[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        int repeat = 0;
        std::uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0) {
                return false;
            }
            repeat = 3 + static_cast<int>(bits.Take(2));
            value = lengths[static_cast<std::size_t>(i - 1)];
        } else if (symbol == 17) {
            repeat = 3 + static_cast<int>(bits.Take(3));
        } else {
            repeat = 11 + static_cast<int>(bits.Take(7));
        }
        if (i + repeat > total) {
            return false;
        }
        std::fill_n(lengths.begin() + i, repeat, value);
        i += repeat;
    }
    if (lengths[kEndOfBlock] == 0) {
        return false;
    }
    literals.Build(lengths.data(), literalCount);
    distances.Build(lengths.data() + literalCount, distanceCount);
    return !bits.Overrun();
}

void FixedCodes(Code& literals, Code& distances) {
    std::array<std::uint8_t, 288> lengths{};
    std::fill(lengths.begin(), lengths.begin() + 144, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    std::fill(lengths.begin() + 280, lengths.end(), 8);
    literals.Build(lengths.data(), static_cast<int>(lengths.size()));
    std::fill_n(lengths.begin(), 30, 5);
    distances.Build(lengths.data(), 30);
}

// Reads one compressed block's symbols up to its end; false when they do not decode.
bool SkipSymbols(Bits& bits, const Code& literals, const Code& distances) {
    for (;;) {
        const int symbol = literals.Decode(bits);
        if (symbol < 0 || symbol > kLastLengthSymbol || bits.Overrun()) {
            return false;
        }
        if (symbol < kEndOfBlock) {
            continue;
        }
        if (symbol == kEndOfBlock) {
            return true;
        }
        bits.Take(kLengthExtra[static_cast<std::size_t>(symbol - kEndOfBlock - 1)]);
        const int distance = distances.Decode(bits);
        if (distance < 0 || distance > kLastDistanceSymbol) {
            return false;
        }
        bits.Take(kDistanceExtra[static_cast<std::size_t>(distance)]);
    }
}

}  // namespace

bool FindFinalBlock(const unsigned char* data, std::size_t size, FinalBlock& out) {
    Bits bits(data, size);
    try {
        Code literals;
        Code distances;
        bool final = false;
        while (!final) {
            out.headerBit = bits.Position();
            final = bits.Take(1) != 0;
            const std::uint32_t type = bits.Take(2);
            if (type == 0) {  // stored: its length, the length's complement, the bytes
                bits.AlignToByte();
                const std::uint32_t length = bits.Take(16);
                if (bits.Take(16) != (~length & 0xFFFF)) {
                    return false;
                }
                bits.SkipBytes(length);
            } else if (type == 1) {
                FixedCodes(literals, distances);
                if (!SkipSymbols(bits, literals, distances)) {
                    return false;
                }
            } else if (type == 2) {
                if (!ReadDynamicCodes(bits, literals, distances) ||
                    !SkipSymbols(bits, literals, distances)) {
                    return false;
                }
            } else {
                return false;
            }
            if (bits.Overrun()) {
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    out.endBit = bits.Position();
    return (out.endBit + 7) / 8 == size;
}

}  // namespace deflate_blocks
