// The desktop program's list and window under load, on Qt's offscreen platform:
// 1. 100,000 rows inserted into a shown results list through its model, from the interface
//    thread (each row announced at once) and from a worker (rows reach the view in batches),
//    then sorted by each column as header clicks sort them (a first click, then a second one
//    that reverses it); time per operation and memory per row.
// 2. A parse of a folder of 100,000 small real files (copies of /usr/share/doc files, cycled)
//    by the main window, while a 10 ms timer on the interface thread measures how long the
//    event loop really took between two of its runs. A window that keeps up shows no gap
//    above 100 ms.
//
//   vemorin-gui-bench [FILES [ROWS]]

#include "SampleRows.h"
#include "app/ui/MainDialog.h"
#include "results/ListItemData.h"
#include "results/ResultList.h"
#include "results/ui/ListView.h"
#include "results/ui/ResultListModel.h"
#include "settings/AppOptions.h"
#include "support/ui/Icons.h"
#include "support/ui/QtPrompt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Runs the interface thread's event loop by hand. The condition is tested only between rounds, and
// a round ends when no event is pending or after about 50 ms, so this polls instead of sleeping.
// There is no time limit: the condition must come true through events or another thread.
void ProcessEventsUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void ListBenchmark(int rows)
{
    CResultList list;
    for (const char* title : {"Name", "Description", "Type", "Extension", "Encoding", "Path"})
        list.AddColumn(title, 150);
    CListView view(list, nullptr);
    view.resize(1000, 600);
    view.show();
    // Showing and the first paint happen here, before the heap baseline and the clock are taken.
    QCoreApplication::processEvents();

    // The fixed seed is the same as the worker's below, so both insertions handle the same rows.
    std::mt19937 random(42);
    size_t textBytes = 0;
    const size_t heapBefore = HeapInUse();
    Clock::time_point start = Clock::now();
    for (int i = 0; i < rows; ++i) {
        ListRowTexts texts = SampleRow(random, i);
        // Counted before the move below, which leaves the texts in an unspecified state.
        textBytes += TextBytes(texts);
        list.AppendItem(std::move(texts), kRowKindMatch, nullptr, SampleRule(random));
    }
    // Work that the insertion left in the event queue counts towards its time.
    QCoreApplication::processEvents();
    const double here = Seconds(start);
    const size_t heapAfter = HeapInUse();
    const size_t perRow = (heapAfter - heapBefore) / size_t(rows);
    std::printf("list: %d rows in a shown view\n", rows);
    std::printf("  insert on the interface thread: %8.3f s  %7.2f us/row\n", here, 1e6 * here / rows);
    // The minimum keeps the unsigned subtraction from wrapping: with 300 bytes per row and 350
    // bytes of text it prints 0.
    std::printf("  memory per row (store + model): %8zu bytes, %zu beyond its texts\n", perRow,
                perRow - std::min(perRow, textBytes / size_t(rows)));

    // The model has to be empty before the worker starts, or the wait below could see the old row
    // count and end at once.
    list.Clear();
    QCoreApplication::processEvents();
    start = Clock::now();
    std::thread worker([&] {
        std::mt19937 own(42);
        for (int i = 0; i < rows; ++i) {
            ListRowTexts texts = SampleRow(own, i);
            list.AppendItem(std::move(texts), kRowKindMatch, nullptr, SampleRule(own));
        }
    });
    // Waits for the model's count, not the worker's end, so the time includes delivery to the
    // view. Joining first would block the thread that has to process the batches.
    ProcessEventsUntil([&] { return view.Model().rowCount() == rows; });
    worker.join();
    const double elsewhere = Seconds(start);
    std::printf("  insert from a worker:           %8.3f s  %7.2f us/row\n", elsewhere, 1e6 * elsewhere / rows);

    for (int column = 0; column < kRowTextCount; ++column) {
        start = Clock::now();
        view.SortByColumn(column);
        QCoreApplication::processEvents();
        const double first = Seconds(start);
        start = Clock::now();
        view.SortByColumn(column);
        QCoreApplication::processEvents();
        // The padding aligns the times: "Name" has 4 characters and gets 8 spaces, "Description"
        // has 11 and gets 1.
        std::printf("  sort by column %d (%s): %*s%8.3f s, again (descending) %8.3f s\n", column,
                    list.GetColumnTitle(column).c_str(), int(12 - list.GetColumnTitle(column).size()), "", first,
                    Seconds(start));
    }
}

// Files of a few kinds: the small regular files of /usr/share/doc.
std::vector<std::string> ReadSamples()
{
    std::vector<std::string> samples;
    std::error_code error;
    // With an error code passed in, a missing folder gives the end iterator, hence an empty
    // result, instead of an exception.
    for (auto it = std::filesystem::recursive_directory_iterator(
             "/usr/share/doc", std::filesystem::directory_options::skip_permission_denied, error);
         it != std::filesystem::recursive_directory_iterator() && samples.size() < 400; it.increment(error)) {
        if (error)
            break;
        // The link test is separate because the regular-file test follows links. A file whose size
        // can't be read reports the largest value and is skipped too.
        if (!it->is_regular_file(error) || it->is_symlink(error) || it->file_size(error) > 16384)
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        samples.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return samples;
}

// Spreads the files over folders of 1000 and cycles through the samples: with 400 samples, file
// 2500 becomes d2/f2500 and holds sample 100. Returns false, with nothing written, when there are
// no samples.
bool MakeTree(const std::string& root, int files)
{
    const std::vector<std::string> samples = ReadSamples();
    if (samples.empty())
        return false;
    constexpr int kPerFolder = 1000;
    for (int i = 0; i < files; ++i) {
        const std::string folder = root + "/d" + std::to_string(i / kPerFolder);
        if (i % kPerFolder == 0)
            std::filesystem::create_directories(folder);
        std::ofstream(folder + "/f" + std::to_string(i), std::ios::binary) << samples[size_t(i) % samples.size()];
    }
    return true;
}

void ParseBenchmark(int files)
{
    // A writable array, because mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/vemorin-gui-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return;
    }
    const std::string root = pattern;
    Clock::time_point start = Clock::now();
    if (!MakeTree(root, files)) {
        std::printf("parse: no sample files under /usr/share/doc\n");
        return;
    }
    std::printf("parse: %d files written in %.1f s\n", files, Seconds(start));

    CQtPrompt prompt;
    prompt.SetUnattended(true);
    // The installed pointer refers to a local object, so it is withdrawn below before this
    // function returns.
    CPrompt::Install(&prompt);
    {
        AppOptions options;
        CMainDialog window(options, nullptr);
        if (const char* engines = std::getenv("VEMORIN_BENCH_ENGINES"))
            window.SetEngineCount(size_t(std::atoi(engines)));
        // Both spies are connected before the window is created, so a signal sent during creation
        // is recorded.
        QSignalSpy started(&window, &CMainDialog::StartupFinished);
        QSignalSpy finished(&window, &CMainDialog::JobFinished);
        window.CreateModeless(nullptr, IconResource::Program);
        // A maximised window on a common screen: the more rows show, the longer a repaint takes.
        window.resize(1920, 1040);
        // Keeps startup work out of the parse time. After 60 s the run goes on regardless.
        started.wait(60000);

        std::vector<double> gaps;
        Clock::time_point last = Clock::now();
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        });
        const size_t heapBefore = HeapInUse();
        start = Clock::now();
        // Restarted here so that the first gap does not include the setup above.
        last = start;
        ticker.start();
        window.StartPathListJob({root}, false);
        // The signal alone does not end the wait; the window must also report that it no longer
        // runs.
        ProcessEventsUntil([&] { return finished.count() > 0 && !window.IsRunning(); });
        ticker.stop();
        const double parse = Seconds(start);
        const int rows = window.Results().GetItemCount();
        // Ascending order lets the figures below be picked by index: of 200 gaps, the median is at
        // 100, the 99th percentile at 198 and the largest at 199.
        std::sort(gaps.begin(), gaps.end());
        const auto over = std::count_if(gaps.begin(), gaps.end(), [](double gap) { return gap > 100.0; });
        std::printf("  %zu engines: %d rows in %.2f s, %.0f files/s, %zu bytes of heap per row\n",
                    window.Host().EngineCount(), rows, parse, files / parse,
                    (HeapInUse() - std::min(HeapInUse(), heapBefore)) / size_t(std::max(rows, 1)));
        if (!gaps.empty())
            std::printf("  event loop: %zu runs of the 10 ms timer, median %.1f ms, 99th percentile %.1f ms, "
                        "largest gap %.1f ms, %td gaps above 100 ms\n",
                        gaps.size(), gaps[gaps.size() / 2], gaps[gaps.size() * 99 / 100], gaps.back(), over);
        window.Close(0);
    }
    // The block above has ended, so the window is destroyed before its prompt is withdrawn and its
    // files are deleted.
    CPrompt::Install(nullptr);
    std::filesystem::remove_all(root);
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede the application object, whose constructor picks the platform. A value already
    // set wins, so the benchmark can also run on a real display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Read after the application object is built, since Qt removes the options it recognises from
    // argc and argv.
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rows = argc > 2 ? std::atoi(argv[2]) : 100000;
    ListBenchmark(rows);
    ParseBenchmark(files);
    return 0;
}
