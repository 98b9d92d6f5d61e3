// Where the readers take a file's bytes from: a file, a stream that cannot seek, or memory.
#pragma once

#include <cstddef>
#include <cstdint>

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Reads up to size bytes into buffer and returns how many were read: fewer only at the end
    // of the data or when reading failed.
    virtual std::size_t Read(void* buffer, std::size_t size) = 0;
    // Passes over count bytes; false when fewer were left or reading failed. Reads and drops
    // them unless the source can do better.
    virtual bool Skip(std::uint64_t count);
    // True once a read has failed for another reason than the end of the data.
    virtual bool Failed() const { return false; }
    // The data's whole length in bytes, counted from its first byte, or -1 when it cannot be
    // known beforehand (a pipe).
    virtual std::int64_t Length() const = 0;
};

// The bytes of one array, which must outlive the source.
class MemorySource : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Read(void* buffer, std::size_t size) override;
    bool Skip(std::uint64_t count) override;
    std::int64_t Length() const override { return static_cast<std::int64_t>(size_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};
