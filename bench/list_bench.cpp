// The results list with 100,000 rows: time to insert them, to sort by each column (a first
// click, then a second one that reverses it), and the memory a row costs beyond its own texts.
// Rows look like a parse of /usr: paths, descriptions, MIME types, and the rule of each match.
//
//   vemorin-list-bench [ROWS]

#include "SampleRows.h"
#include "results/ListItemData.h"
#include "results/ResultList.h"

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

void PrintMemory(const char* when, size_t heap, size_t textBytes, int rows)
{
    const size_t perRow = heap / static_cast<size_t>(rows);
    const size_t texts = textBytes / static_cast<size_t>(rows);
    std::printf("memory per row %s %6zu bytes, %zu beyond its %zu bytes of texts\n", when, perRow,
                perRow - std::min(perRow, texts), texts);
}

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    CResultList list;
    for (const char* title : {"Name", "Description", "Type", "Extension", "Encoding", "Path"})
        list.AddColumn(title, 100);
    std::mt19937 random(42);
    size_t textBytes = 0;
    const size_t heapBefore = HeapInUse();
    auto start = Clock::now();
    for (int i = 0; i < rows; ++i) {
        ListRowTexts texts = SampleRow(random, i);
        textBytes += TextBytes(texts);
        list.AppendItem(std::move(texts), kRowKindMatch, nullptr, SampleRule(random));
    }
    const double insert = Seconds(start);
    const size_t heapAfter = HeapInUse();
    std::printf("rows: %d\n", rows);
    std::printf("insert all:        %8.3f s  %6.2f us/row\n", insert, 1e6 * insert / rows);
    PrintMemory("after insertion:", heapAfter - heapBefore, textBytes, rows);
    for (int column = 0; column < kRowTextCount; ++column) {
        start = Clock::now();
        list.SortByColumn(column);
        const double first = Seconds(start);
        start = Clock::now();
        list.SortByColumn(column);
        const double again = Seconds(start);
        std::printf("sort by column %d:  %8.3f s, again (descending) %8.3f s\n", column, first, again);
    }
    PrintMemory("after the sorts:", HeapInUse() - std::min(HeapInUse(), heapBefore), textBytes, rows);
    return 0;
}
