#pragma once
// One open file descriptor, closed when its owner goes: a file handed from one part of the
// program to another keeps exactly one owner, and no path out of a scope leaves it open.

#include <utility>

class CDescriptor {
public:
    CDescriptor() noexcept = default;
    explicit CDescriptor(int fd) noexcept : fd_(fd) { }
    ~CDescriptor() { Reset(); }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    CDescriptor(CDescriptor&& other) noexcept : fd_(other.Release()) { }
    CDescriptor& operator=(CDescriptor&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }

    int Get() const noexcept { return fd_; }
    bool Valid() const noexcept { return fd_ >= 0; }
    // The descriptor, no longer owned here.
    int Release() noexcept { return std::exchange(fd_, -1); }
    // Closes the descriptor held and takes fd instead.
    void Reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};
