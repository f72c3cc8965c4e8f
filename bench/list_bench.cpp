// The results list with 100,000 rows: time to insert them, to sort by each column, and the
// memory a row costs. Rows look like a parse of /usr: paths, descriptions, MIME types.
//
//   vemorin-list-bench [ROWS]

#include "results/ListItemData.h"
#include "results/ResultList.h"
#include "SampleRows.h"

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
