#pragma once
// What the list benchmarks fill the list with: rows shaped like a parse of /usr, each match with
// the rule that gave it, and the heap in use, to tell the memory a row costs.

#include "results/ResultList.h"

#include <malloc.h>

#include <random>
#include <string>

inline ListRowTexts SampleRow(std::mt19937& random, int i)
{
    static const char* const kDescriptions[] = {
        "ASCII text",
        "ELF 64-bit LSB shared object, x86-64, version 1 (SYSV), dynamically linked",
        "gzip compressed data, max compression, from Unix",
        "PNG image data, 48 x 48, 8-bit/color RGBA",
        "Unicode text, UTF-8 text",
        "PE32+ executable (GUI) x86-64, for MS Windows"};
    static const char* const kTypes[] = {"text/plain",       "application/x-sharedlib",
                                         "application/gzip", "image/png",
                                         "text/plain",       "application/vnd.microsoft.portable-executable"};
    const size_t k = random() % 6;
    const std::string name = "dir" + std::to_string(random() % 500) + "/file" + std::to_string(i) + ".dat";
    return {name, kDescriptions[k], kTypes[k], k == 2 ? "gz/tgz" : "", "binary", "/usr/share/" + name};
}

// The rule behind a match, as the analysis gives it: one of the database's few hundred source
// files (names that live as long as the process), a line and a strength.
inline MatchRule SampleRule(std::mt19937& random)
{
    static const char* const kFiles[] = {"archive", "elf", "images", "compress", "msdos", "pe", "linux", "sgml"};
    return MatchRule{kFiles[random() % 8], 30 + random() % 300, 1 + static_cast<uint32_t>(random() % 4000),
                     kRuleOriginDatabase};
}

inline size_t TextBytes(const ListRowTexts& texts)
{
    size_t bytes = 0;
    for (const std::string& text : texts)
        bytes += text.size();
    return bytes;
}

inline size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd; // large blocks are mapped, not in the arena
}
