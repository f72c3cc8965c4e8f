#pragma once
// A read-only view of a byte range of another stream (a resource inside its PE image). The
// inner stream is not owned and must outlive the view.

#include "engine/ByteStream.h"

class CSubStream : public CByteStream {
public:
    CSubStream(CByteStream& inner, uint64_t start, uint64_t length);
    ~CSubStream() override;

    bool Read(uint64_t offset, uint64_t count, void* buffer, uint64_t& bytesRead) override;
    bool Open() override;
    // Closes the inner stream only when this view opened it.
    bool Close() override;
    bool IsOpen() override { return inner_.IsOpen(); }
    uint32_t GetStorageKind() override { return inner_.GetStorageKind(); }
    uint32_t GetSourceKind() override { return inner_.GetSourceKind(); }
    uint64_t GetBaseOffset() override { return inner_.GetBaseOffset() + start_; }
    uint64_t GetSize() override { return length_; }
    bool SetPath(const std::string&) override { return false; }

private:
    CByteStream& inner_;
    uint64_t start_;
    uint64_t length_;
    bool openedInner_ = false;
};
