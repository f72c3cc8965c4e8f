#pragma once
// The five formats a results list is copied or saved in; the values are the format codes of the
// export operations.

#include <cstdint>
#include <string_view>

enum class ExportFormat : uint32_t { Xml = 0, Html = 1, Csv = 2, Text = 3, Rtf = 4 };

// CSV and RTF are written as 8-bit text (UTF-8 here, where the system's code page is UTF-8);
// the others as UTF-16 little-endian behind a byte-order mark.
constexpr bool IsUtf16Format(ExportFormat format)
{
    return format != ExportFormat::Csv && format != ExportFormat::Rtf;
}

// The format a saved file gets from its extension, compared without regard to case; anything
// unknown, or no extension, is text.
ExportFormat ExportFormatFromPath(std::string_view path);
