#pragma once
// The texts of a list's rows, packed one row after another into large blocks: a row costs its
// bytes and one byte or two of length for each text, where six string objects cost 192 bytes
// and a heap block for every text too long to sit inside its object. Blocks never move and are
// all dropped at once by Clear, so a row's location stays valid until then.
//
// Not thread-safe: the list guards it with its own lock.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TextLocation {
    uint32_t block = 0;
    uint32_t offset = 0;
};

class CTextArena {
public:
    // Every row holds this many texts.
    explicit CTextArena(size_t textsPerRow);
    CTextArena(const CTextArena&) = delete;
    CTextArena& operator=(const CTextArena&) = delete;

    // Copies one row's texts in. Throws std::bad_alloc when memory runs out; what was stored
    // before stays as it was.
    TextLocation Store(std::span<const std::string> texts);
    // The text `index` of the row stored at `where`.
    std::string_view Text(TextLocation where, size_t index) const;
    void Clear();

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        size_t used = 0;
    };

    char* Reserve(size_t bytes, TextLocation& where);

    size_t textsPerRow_;
    std::vector<Block> blocks_;
};
