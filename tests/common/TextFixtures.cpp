#include "common/TextFixtures.h"

std::string CHeaderWithMapMark()
{
    std::string header = "/* Electron density maps, read and written. */\n#ifndef MAPS_H\n#define MAPS_H\n\n"
                         "typedef struct map MAP;\n";
    const std::string open = "/* ", close = " */\n";
    header += open + std::string(208 - header.size() - open.size() - close.size(), '-') + close;
    return header + "MAP *map_open(const char *path);\nvoid map_close(MAP *map);\n\n#endif\n";
}

std::string Utf32Subtitles(bool bigEndian)
{
    const std::string text = "1\n00:00:01,000 --> 00:00:02,500\nHello\n\n";
    std::string bytes = bigEndian ? std::string("\0\0\xFE\xFF", 4) : std::string("\xFF\xFE\0\0", 4);
    for (const char c : text)
        bytes += bigEndian ? std::string(3, '\0') + c : c + std::string(3, '\0');
    return bytes;
}
