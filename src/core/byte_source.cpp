// Where the readers take a file's bytes from.
#include "core/byte_source.h"

#include <algorithm>
#include <cstring>

// Supplies Skip for sources that can only read, by dropping bytes in 4096-byte chunks, and a
// memory source that just moves its position.
bool ByteSource::Skip(std::uint64_t count) {
    unsigned char scratch[4096];
    while (count > 0) {
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof scratch));
        if (Read(scratch, chunk) != chunk) {
            return false;
        }
        count -= chunk;
    }
    return true;
}

std::size_t MemorySource::Read(void* buffer, std::size_t size) {
    // position_ does not pass size_, so the subtraction cannot wrap.
    const std::size_t n = std::min(size, size_ - position_);
    // An empty array may have a null pointer, which memcpy must not get.
    if (n > 0) {
        std::memcpy(buffer, data_ + position_, n);
    }
    position_ += n;
    return n;
}

bool MemorySource::Skip(std::uint64_t count) {
    // Comparing with what is left avoids overflow in position_ + count.
    if (count > size_ - position_) {
        position_ = size_;
        return false;
    }
    position_ += static_cast<std::size_t>(count);
    return true;
}
