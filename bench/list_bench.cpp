// The results list with 100,000 rows: time to insert them, to sort by each column, and the
// memory a row costs. Rows look like a parse of /usr: paths, descriptions, MIME types.
//
//   vemorin-list-bench [ROWS]

#include "results/ListItemData.h"
#include "results/ResultList.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

ListRowTexts SampleRow(std::mt19937& random, int i)
{
    static const char* const kDescriptions[] = {
        "ASCII text", "ELF 64-bit LSB shared object, x86-64, version 1 (SYSV), dynamically linked",
        "gzip compressed data, max compression, from Unix", "PNG image data, 48 x 48, 8-bit/color RGBA",
        "Unicode text, UTF-8 text", "PE32+ executable (GUI) x86-64, for MS Windows"};
    static const char* const kTypes[] = {"text/plain", "application/x-sharedlib", "application/gzip",
                                         "image/png", "text/plain", "application/vnd.microsoft.portable-executable"};
    const size_t k = random() % 6;
    const std::string name = "dir" + std::to_string(random() % 500) + "/file" + std::to_string(i) + ".dat";
    return {name, kDescriptions[k], kTypes[k], k == 2 ? "gz/tgz" : "", "binary", "/usr/share/" + name};
}

size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd; // large blocks are mapped, not in the arena
}

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    CResultList list;
    for (const char* title : {"Name", "Description", "Type", "Extension", "Encoding", "Path"})
        list.AddColumn(title, 100);
    std::mt19937 random(42);
    const size_t heapBefore = HeapInUse();
    auto start = Clock::now();
    for (int i = 0; i < rows; ++i)
        list.AppendItem(SampleRow(random, i), kRowKindMatch);
    const double insert = Seconds(start);
    const size_t heapAfter = HeapInUse();
    std::printf("rows: %d\n", rows);
    std::printf("insert all:        %8.3f s  %6.2f us/row\n", insert, 1e6 * insert / rows);
    std::printf("memory per row:    %8zu bytes\n", (heapAfter - heapBefore) / static_cast<size_t>(rows));
    for (int column = 0; column < kRowTextCount; ++column) {
        start = Clock::now();
        list.SortByColumn(column);
        const double sort = Seconds(start);
        std::printf("sort by column %d:  %8.3f s\n", column, sort);
    }
    return 0;
}
