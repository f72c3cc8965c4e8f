/*
 * Lowers UTF-8 text character by character, taking ASCII from a table filled at construction and
 * asking towlower for the rest, so the locale should stay the same between construction and Fold.
 */
#include "results/CaseFolder.h"

#include <cwctype>

#include "results/ListText.h"

namespace {

char32_t Lower(char32_t c)
{
    return static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
}

} // namespace

CCaseFolder::CCaseFolder()
{
    for (char32_t c = 0; c < 128; ++c)
        ascii_[c] = Lower(c);
}

std::string CCaseFolder::Fold(std::string_view text, size_t maxCharacters) const
{
    std::string folded;
    folded.reserve(text.size());
    size_t offset = 0;
    for (size_t count = 0; offset < text.size() && count < maxCharacters; ++count) {
        const auto byte = static_cast<unsigned char>(text[offset]);
        if (byte < 128 && ascii_[byte] < 128) {
            folded += static_cast<char>(ascii_[byte]);
            ++offset;
            continue;
        }
        const char32_t c = ListText::DecodeNext(text, offset);
        if (c < 128)
            ListText::AppendUtf8(folded, ascii_[c]);
        else
            ListText::AppendUtf8(folded, ListText::IsEscapedByte(c) ? c : Lower(c));
    }
    return folded;
}
