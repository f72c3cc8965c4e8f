/*
 * Stores each row as one run of bytes: first the lengths of all its texts, then the texts
 * themselves without separators. Store measures the row, has Reserve find room in the last block
 * or add a new one, and writes it; Text decodes the lengths again to find one text. Views returned
 * by Text point into the blocks, so they end with Clear.
 */
#include "results/TextArena.h"

#include <algorithm>
#include <new>

namespace {

// A small list stays small; a large one wastes at most the unused end of its last block.
constexpr size_t kFirstBlockBytes = 4096;
constexpr size_t kLargestBlockBytes = size_t{1} << 20;

// Lengths are written 7 bits a byte, low bits first, the high bit set on every byte but the last.
size_t LengthBytes(size_t length)
{
    // A length of 300 takes two bytes, 0xAC then 0x02; anything below 128 takes one.
    size_t bytes = 1;
    while (length >= 0x80) {
        length >>= 7;
        ++bytes;
    }
    return bytes;
}

char* PutLength(char* out, size_t length)
{
    while (length >= 0x80) {
        *out++ = static_cast<char>(0x80 | (length & 0x7F));
        length >>= 7;
    }
    *out++ = static_cast<char>(length);
    return out;
}

const char* GetLength(const char* in, size_t& length)
{
    length = 0;
    for (unsigned shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*in++);
        length |= static_cast<size_t>(byte & 0x7F) << shift;
        if (byte < 0x80)
            return in;
    }
}

} // namespace

CTextArena::CTextArena(size_t textsPerRow) : textsPerRow_(textsPerRow)
{ }

char* CTextArena::Reserve(size_t bytes, TextLocation& where)
{
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < bytes) {
        if (blocks_.size() >= UINT32_MAX)
            throw std::bad_alloc();
        // Block sizes double from 4 KiB up to 1 MiB. A larger row gets a block of exactly its own
        // size, so the next row starts another block and offsets stay within 32 bits.
        const size_t next = blocks_.empty() ? kFirstBlockBytes : std::min(blocks_.back().size * 2, kLargestBlockBytes);
        Block block;
        block.size = std::max(next, bytes);
        block.bytes.reset(new char[block.size]);
        blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    where = {static_cast<uint32_t>(blocks_.size() - 1), static_cast<uint32_t>(block.used)};
    block.used += bytes;
    return block.bytes.get() + where.offset;
}

TextLocation CTextArena::Store(std::span<const std::string> texts)
{
    size_t bytes = 0;
    for (size_t i = 0; i < textsPerRow_; ++i) {
        // Missing texts are stored as empty, and those beyond textsPerRow_ are dropped.
        const size_t length = i < texts.size() ? texts[i].size() : 0;
        bytes += LengthBytes(length) + length;
    }
    TextLocation where;
    char* out = Reserve(bytes, where);
    for (size_t i = 0; i < textsPerRow_; ++i)
        out = PutLength(out, i < texts.size() ? texts[i].size() : 0);
    for (size_t i = 0; i < textsPerRow_ && i < texts.size(); ++i)
        out = std::copy(texts[i].begin(), texts[i].end(), out);
    return where;
}

std::string_view CTextArena::Text(TextLocation where, size_t index) const
{
    if (index >= textsPerRow_ || where.block >= blocks_.size())
        return {};
    const char* in = blocks_[where.block].bytes.get() + where.offset;
    size_t skip = 0;
    size_t length = 0;
    // The loop runs past index because the texts begin only after the last length. With lengths 3,
    // 0 and 5, text 2 starts 3 bytes in.
    for (size_t i = 0; i < textsPerRow_; ++i) {
        size_t current = 0;
        in = GetLength(in, current);
        if (i < index)
            skip += current;
        else if (i == index)
            length = current;
    }
    return {in + skip, length};
}

void CTextArena::Clear()
{
    std::vector<Block>().swap(blocks_);
}
