#pragma once
// The encodings an options file comes in, and how its bytes become the program's text and back.
// Text is UTF-8, but a value is a byte string: bytes that are not UTF-8 (a Latin-1 file name)
// are kept as they are. A UTF-16 file has no room for such bytes, so each one is stored as the
// unpaired surrogate U+DC00 + byte, which reads back as that byte.

#include <cstddef>
#include <string>
#include <string_view>

enum class IniEncoding { Utf8, Utf8Bom, Utf16Le, Utf16LeBom, Utf16Be, Utf16BeBom };

// The byte-order mark decides. A file without one is UTF-16 in the byte order in which more
// than half of its first code units are ASCII characters (a hand-made file of section and key
// lines), and UTF-8 otherwise.
IniEncoding DetectIniEncoding(std::string_view bytes);

// The mark a file of the encoding starts with; empty for none.
std::string_view IniByteOrderMark(IniEncoding encoding);
// 1 for UTF-8, 2 for UTF-16.
std::size_t IniCodeUnitSize(IniEncoding encoding);
// The code unit that starts at offset; offset + IniCodeUnitSize must not pass the end.
unsigned IniCodeUnit(IniEncoding encoding, std::string_view bytes, std::size_t offset);

// File bytes (without the mark) to text, and text to file bytes. Decode(Encode(text)) == text
// for every byte string. In UTF-16, a surrogate that is neither paired nor an escaped byte, and
// an odd last byte, decode to U+FFFD.
std::string DecodeIniText(IniEncoding encoding, std::string_view bytes);
std::string EncodeIniText(IniEncoding encoding, std::string_view text);
