// Walking the blocks of a raw deflate stream without decompressing it: where its final block
// starts and where the stream ends, so that separately compressed streams can be joined.
#pragma once

#include <cstddef>

namespace deflate_blocks {

// Where the stream's final block starts and where the stream ends, in bits from its first byte
// (bit 0 being the lowest bit of byte 0).
struct FinalBlock {
    std::size_t headerBit = 0;
    std::size_t endBit = 0;
};

// Reads every block header and symbol of size bytes of raw deflate data, writing nothing out.
// false when the data is not a whole, valid stream.
bool FindFinalBlock(const unsigned char* data, std::size_t size, FinalBlock& out);

}  // namespace deflate_blocks
