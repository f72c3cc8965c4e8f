#pragma once
// The memory of a compiled database: megabytes that are filled whole right after they are
// allocated (read from the file, or copied to be tagged), so they are not cleared first, and
// large blocks are asked for in huge pages, which the kernel fills with a few faults instead of
// thousands.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace lm64 {

void* AllocateImageMemory(size_t bytes);
void FreeImageMemory(void* block, size_t bytes);

template <class T>
struct ImageAllocator {
    using value_type = T;

    ImageAllocator() = default;
    template <class U>
    ImageAllocator(const ImageAllocator<U>&) noexcept
    { }

    T* allocate(size_t n) { return static_cast<T*>(AllocateImageMemory(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { FreeImageMemory(p, n * sizeof(T)); }

    // Elements made without a value are left as they are: the caller fills them next.
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <class U>
    bool operator==(const ImageAllocator<U>&) const noexcept
    {
        return true;
    }
};

using ImageBytes = std::vector<uint8_t, ImageAllocator<uint8_t>>;

// A copy made in one move; the vector's own copy would construct the bytes one by one.
ImageBytes CopyOf(const uint8_t* bytes, size_t size);
inline ImageBytes CopyOf(const ImageBytes& bytes)
{
    return CopyOf(bytes.data(), bytes.size());
}

} // namespace lm64
