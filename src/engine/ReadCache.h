#pragma once
// One window over a byte stream: the bytes of [Offset(), Offset() + Size()) when valid.

#include <cstdint>
#include <memory>

class CReadCache {
public:
    explicit CReadCache(uint64_t capacity = 4096);

    bool Contains(uint64_t offset, uint64_t count) const;
    bool CopyOut(uint64_t offset, uint64_t count, void* destination) const;
    void MoveTo(uint64_t offset);
    // Grows the buffer (dropping its content) when it holds fewer than n bytes; the window's
    // size becomes n either way. False only when the memory cannot be had.
    bool Resize(uint64_t n);
    void SetValid(bool valid);

    bool IsValid() const { return valid_; }
    uint64_t Offset() const { return offset_; }
    uint64_t Size() const { return size_; }
    uint64_t Capacity() const { return capacity_; }
    uint8_t* Buffer() { return buffer_.get(); }

private:
    uint64_t offset_ = 0;
    uint64_t size_ = 0;
    uint64_t capacity_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
    bool valid_ = false;
};
