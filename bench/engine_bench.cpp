// First, side by side with file(1) in the same run, each as the ratio of runs taken in turn and
// with the load average: vemorin-cli at 1 engine against one `file -b`, at one engine per usable
// processor against as many `file -b` processes (xargs -P) and against one, pinned to 2
// processors against `xargs -P2`, the peak memory of each, the start-up on one file, -z against
// extracting with bsdtar and then `file -b` on every member, and -p against `file -b` over the
// images and every distinct resource payload that -p identifies.
// Then identifies a list of real files through the engine with all four answers (description, MIME
// type, extensions, encodings) and, in the same run, times Debian's `file` on the same list:
// `file -b` alone, and the four `file` runs that give the same four answers. Prints the ratios,
// the libmagic calls the library makes per file, the command line's start-up (on the compiled
// database and on the program's default one), and what the PE resources (-p) add to a run over
// a tree of Windows images. Then the Debian packages of a folder with archives looked into,
// against `file -z` on the same packages: files and bytes per second, the peak memory of one
// engine inside the largest package, and how soon a cancellation stops it. Last, the results
// list's figures as vemorin-list-bench beside this program prints them.
//
//   vemorin-bench [--windows PATH]... [--pairs N] [--runs N] [--debs FOLDER] [--list-rows N]
//                 [--side-by-side] [LIST-FILE]
//       LIST-FILE      one path per line; default: every regular file under /usr/share/doc and
//                      /usr/lib/x86_64-linux-gnu
//       --windows      also time the Windows images found under PATH (default: Wine's folders
//                      and /usr/share, where there are any)
//       --pairs        pairs of 32-bit and 64-bit images to build for the PE tree (default 300)
//       --runs         timed runs per figure; the median is printed (default 5)
//       --debs         the .deb files to list; default: /var/cache/apt/archives, else a few small
//                      packages fetched with `apt-get download` into a temporary folder
//       --list-rows    rows of the results list for vemorin-list-bench (default 1000000)
//       --side-by-side only the first part: each figure against file(1) in the same run

#include "PeTree.h"
#include "engine/AnalysisHost.h"
#include "engine/FileStream.h"
#include "engine/MagicEngine.h"
#include "engine/ResourceTally.h"
#include "engine/pe/PeImage.h"
#include "engine/pe/PeResourceDirectory.h"
#include "platform/ModuleLoader.h"
#include "platform/ProcessorBudget.h"
#include "results/ListItemData.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

class CountingListener : public CMagicEngineListener {
public:
    size_t matches = 0, messages = 0, errors = 0;
    void OnError(CMagicEngine&, const std::string& text) override
    {
        ++errors;
        std::cerr << "error: " << text << "\n";
    }
    void OnWarning(CMagicEngine&, const std::string&) override { }
    void OnMatch(CMagicEngine&, MatchResult& m) override { matches += m.description && m.mimeType && m.encoding1; }
    void OnNoMatch(CMagicEngine&, MatchResult&) override { ++matches; }
    void OnItemMessage(CMagicEngine&, const AnalysisItem&, const std::string&) override { ++messages; }
    void OnDatabaseEntry(CMagicEngine&, DatabaseEntry&) override { }
};

std::vector<std::string> DefaultList()
{
    std::vector<std::string> files;
    for (const char* root : {"/usr/share/doc", "/usr/lib/x86_64-linux-gnu"}) {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec) && !it->is_symlink(ec))
                files.push_back(it->path().string());
    }
    return files;
}

std::vector<std::string> ReadList(const char* path)
{
    std::vector<std::string> files;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            files.push_back(line);
    return files;
}

// Runs a program (found on PATH, or a full path), its output going to this one's; whether it
// ran and exited with 0.
bool RunThrough(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Measured {
    double seconds = -1;
    double peakMiB = 0;
};

// Runs a program (found on PATH, or a full path), its output thrown away: wall seconds (-1 when
// it could not start) and peak resident size.
Measured Measure(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Measured measured;
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        struct rusage usage { };
        if (wait4(pid, &status, 0, &usage) == pid) {
            measured.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            measured.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return measured;
}

// The wall seconds of Measure.
double TimeCommand(std::vector<std::string> args)
{
    return Measure(std::move(args)).seconds;
}

// `file` with the list given through -f.
double TimeFile(const std::vector<std::string>& extra, const std::string& database, const std::string& listFile)
{
    std::vector<std::string> args{"file", "-m", database, "-b"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-f", listFile});
    return TimeCommand(args);
}

std::vector<std::string> CliArgs(const std::string& database, const std::string& listFile, size_t engines,
                                 const std::vector<std::string>& extra = {})
{
    std::vector<std::string> args{platform::ExecutableDirectory() + "vemorin-cli",
                                  "-m",
                                  database,
                                  "-T",
                                  listFile,
                                  "-f",
                                  "csv",
                                  "-o",
                                  "/dev/null"};
    if (engines)
        args.insert(args.end(), {"-j", std::to_string(engines)});
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// vemorin-cli over the same list with `engines` engines (0: one per processor), all answers.
double TimeCli(size_t engines, const std::string& database, const std::string& listFile,
               const std::vector<std::string>& extra = {})
{
    return TimeCommand(CliArgs(database, listFile, engines, extra));
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs a and b in turn, `runs` times each; the medians of a, b and of the ratio a/b of each
// pair, so that a drift of the machine's speed during the runs moves both sides alike.
struct Paired {
    double a = 0, b = 0, ratio = 0;
};

template <class A, class B>
Paired TimePaired(int runs, A&& a, B&& b)
{
    std::vector<double> as, bs, ratios;
    for (int i = 0; i < runs; ++i) {
        as.push_back(a());
        bs.push_back(b());
        ratios.push_back(as.back() / bs.back());
    }
    return {Median(as), Median(bs), Median(ratios)};
}

// What the confinement costs vemorin-cli over the list: confined (the default) against
// --no-sandbox, in turn, at 1 engine and at one per processor.
void PrintSandboxCost(int runs, const std::string& database, const std::string& listFile)
{
    for (size_t engines : {size_t{1}, size_t{0}}) {
        const Paired p = TimePaired(
            runs, [&] { return TimeCli(engines, database, listFile); },
            [&] { return TimeCli(engines, database, listFile, {"--no-sandbox"}); });
        std::printf("vemorin-cli confined, %2u engine(s):  %8.3f s vs %8.3f s with --no-sandbox: %+5.2f%%\n",
                    engines ? 1u : std::max(1u, std::thread::hardware_concurrency()), p.a, p.b, 100 * (p.ratio - 1));
    }
}

std::string WriteList(const std::vector<std::string>& files, const std::string& name)
{
    const std::string path = "/tmp/vemorin-bench-" + std::to_string(getpid()) + "-" + name + ".list";
    std::ofstream out(path);
    for (const auto& f : files)
        out << f << "\n";
    return path;
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// libmagic calls the library made per identified file, counted by the library itself, with
// one cookie per processor over the whole list, and how many files took 1, 2, 3 or more.
struct CallCount {
    bool known = false;
    double perFile = 0;
    std::array<size_t, 4> files{}; // 1, 2, 3, 4 or more calls
};

CallCount CountLibmagicCalls(const CMagicLibrary& lib, const std::string& database,
                             const std::vector<std::string>& files)
{
    std::atomic<size_t> next{0};
    std::mutex lock;
    CallCount total;
    size_t calls = 0;
    bool failed = false;
    auto work = [&] {
        lm64_cookie cookie = lib.magic_open(0);
        size_t mine = 0, before = 0, after = 0;
        std::array<size_t, 4> histogram{};
        bool counted = cookie && lib.magic_load(cookie, database.c_str()) == 0 &&
                       lib.magic_getparam(cookie, LM64_PARAM_LIBMAGIC_CALLS, &before) == 0;
        for (size_t i; counted && (i = next++) < files.size();) {
            lib.magic_file(cookie, files[i].c_str());
            MagicExtendedResults results{};
            lib.magic_get_extended_results(cookie, &results);
            lib.magic_getparam(cookie, LM64_PARAM_LIBMAGIC_CALLS, &after);
            mine += after - before;
            ++histogram[std::min<size_t>(std::max<size_t>(after - before, 1), 4) - 1];
            before = after;
        }
        if (cookie)
            lib.magic_close(cookie);
        std::lock_guard<std::mutex> guard(lock);
        failed = failed || !counted;
        calls += mine;
        for (size_t k = 0; k < histogram.size(); ++k)
            total.files[k] += histogram[k];
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < platform::UsableProcessorCount(); ++t)
        threads.emplace_back(work);
    for (auto& t : threads)
        t.join();
    if (failed || files.empty())
        return {};
    total.known = true;
    total.perFile = static_cast<double>(calls) / static_cast<double>(files.size());
    return total;
}

struct Arguments {
    std::vector<std::string> windows;
    int pairs = 300;
    int runs = 5;
    int listRows = 1000000;
    std::string debs;
    const char* list = nullptr;
    bool sideBySideOnly = false;
};

bool ParseArguments(int argc, char** argv, Arguments& args)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--windows" || a == "--pairs" || a == "--runs" || a == "--debs" || a == "--list-rows") &&
            i + 1 < argc) {
            const char* value = argv[++i];
            if (a == "--windows")
                args.windows.push_back(value);
            else if (a == "--debs")
                args.debs = value;
            else if (a == "--pairs")
                args.pairs = std::max(1, std::atoi(value));
            else if (a == "--runs")
                args.runs = std::max(1, std::atoi(value));
            else
                args.listRows = std::max(1, std::atoi(value));
        } else if (a == "--side-by-side") {
            args.sideBySideOnly = true;
        } else if (a[0] != '-' && !args.list) {
            args.list = argv[i];
        } else {
            std::cerr << "usage: vemorin-bench [--windows PATH]... [--pairs N] [--runs N] [--debs FOLDER] "
                         "[--list-rows N] [--side-by-side] [LIST-FILE]\n";
            return false;
        }
    }
    if (args.windows.empty())
        for (const char* root :
             {"/usr/lib/x86_64-linux-gnu/wine", "/usr/lib/i386-linux-gnu/wine", "/usr/lib/wine", "/usr/share"})
            if (std::filesystem::is_directory(root))
                args.windows.push_back(root);
    return true;
}

// The command line's start-up and end on one small file, with 1 engine and one per processor:
// on the compiled database, and on the program's default one (no -m), which in the build
// folder is the magic sources beside the program. The runs of every figure are taken in turn,
// so that a drift of the machine's speed moves them alike.
void PrintStartup(const std::string& database, int runs)
{
    const std::string cli = platform::ExecutableDirectory() + "vemorin-cli";
    const std::string probe = "/etc/hostname";
    const unsigned cores = platform::UsableProcessorCount();
    std::vector<std::vector<std::string>> commands;
    for (const bool compiled : {true, false})
        for (const unsigned engines : {1u, cores}) {
            commands.push_back({cli, "-j", std::to_string(engines), probe});
            if (compiled)
                commands.back().insert(commands.back().begin() + 1, {"-m", database});
        }
    commands.push_back({"file", "-m", database, "-b", probe});
    std::vector<std::vector<double>> times(commands.size());
    for (int i = 0; i < std::max(runs, 7); ++i)
        for (size_t c = 0; c < commands.size(); ++c)
            times[c].push_back(1000 * TimeCommand(commands[c]));
    std::printf("start-up on one file, -m magic.mgc:      1 engine %6.1f ms, %2u engines %6.1f ms, file -b %.1f ms\n",
                Median(times[0]), cores, Median(times[1]), Median(times[4]));
    std::printf("start-up on one file, default database:  1 engine %6.1f ms, %2u engines %6.1f ms (no -m)\n",
                Median(times[2]), cores, Median(times[3]));
}

// What -p adds over a tree of Windows images, with 1 engine and one per processor.
void PrintPeOverhead(const Arguments& args, const std::string& database)
{
    const std::string folder = "/tmp/vemorin-bench-" + std::to_string(getpid()) + "-pe";
    std::filesystem::create_directories(folder);
    std::vector<std::string> built = WritePeTree(folder, args.pairs);
    const std::vector<std::string> found = FindWindowsImages(args.windows);
    std::vector<std::string> all = built;
    all.insert(all.end(), found.begin(), found.end());
    const std::string list = WriteList(all, "pe");
    TimeCli(0, database, list, {"-p"}); // warm the page cache
    std::printf("PE tree: %zu built images, %zu found under", built.size(), found.size());
    for (const std::string& root : args.windows)
        std::printf(" %s", root.c_str());
    std::printf("\n");
    for (size_t engines : {size_t{1}, size_t{0}}) {
        const Paired p = TimePaired(
            args.runs, [&] { return TimeCli(engines, database, list, {"-p"}); },
            [&] { return TimeCli(engines, database, list); });
        std::printf("-p over the PE tree, %2u engine(s): %7.3f s vs %7.3f s without: %+5.1f%%\n",
                    engines ? 1u : platform::UsableProcessorCount(), p.a, p.b, 100 * (p.ratio - 1));
    }
    if (!found.empty()) {
        const std::string foundList = WriteList(found, "found");
        const Paired p = TimePaired(
            args.runs, [&] { return TimeCli(1, database, foundList, {"-p"}); },
            [&] { return TimeCli(1, database, foundList); });
        std::printf("-p over the %zu found images alone, 1 engine: %7.3f s vs %7.3f s: %+5.1f%%\n", found.size(), p.a,
                    p.b, 100 * (p.ratio - 1));
        std::remove(foundList.c_str());
    }
    std::remove(list.c_str());
    std::filesystem::remove_all(folder);
}

// Bytes this process has read so far, page cache included.
long long BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

// Peak resident memory of this process in KiB, and its reset (Linux 4.0 on).
long PeakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::vector<std::string> DebsIn(const std::string& folder)
{
    std::vector<std::string> debs;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        if (it->path().extension() == ".deb" && it->is_regular_file(ec))
            debs.push_back(it->path().string());
    std::sort(debs.begin(), debs.end());
    return debs;
}

// The packages to list: those of the folder given, else of apt's cache, else a few small ones
// fetched for the run. At most 400 of at most 8 MiB each, so that a full cache stays a bench.
std::vector<std::string> DebianPackages(const std::string& given, std::string& fetchedInto)
{
    std::vector<std::string> debs = DebsIn(given.empty() ? "/var/cache/apt/archives" : given);
    if (debs.empty() && given.empty()) {
        char folder[] = "/tmp/vemorin-bench-debs-XXXXXX";
        if (mkdtemp(folder)) {
            fetchedInto = folder;
            TimeCommand({"sh", "-c",
                         "cd " + fetchedInto +
                             " && apt-get download -q file libmagic1 libmagic-mgc "
                             "zstd lz4 cpio bzip2 xz-utils zip unzip gzip tar >/dev/null 2>&1"});
            debs = DebsIn(fetchedInto);
        }
    }
    std::erase_if(debs, [](const std::string& deb) {
        std::error_code ec;
        return std::filesystem::file_size(deb, ec) > (8u << 20) || ec;
    });
    if (debs.size() > 400)
        debs.resize(400);
    return debs;
}

class CQuietEvents : public CAnalysisHostEvents {
public:
    void OnBusy(CAnalysisHost&, bool) override { }
    void OnStatusText(CAnalysisHost&, const std::string&) override { }
    void OnMessage(CAnalysisHost&, uint32_t, const std::string& text) override { std::cerr << text << "\n"; }
};

struct ArchiveRun {
    double seconds = 0;
    size_t rows = 0;
    size_t members = 0;
    long peakKiB = 0; // above the loaded engines
};

ArchiveRun ListArchives(const std::vector<std::string>& paths, const std::string& database, size_t engines)
{
    CResultList list;
    CQuietEvents events;
    CAnalysisHost host(list, &events);
    host.Options().lookInsideArchives = true;
    ArchiveRun run;
    if (!host.LoadEngines(database, engines))
        return run;
    ResetPeakResident();
    const long idle = PeakResidentKiB();
    const auto start = Clock::now();
    host.RunPathList(paths, false);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakKiB = PeakResidentKiB() - idle;
    run.rows = static_cast<size_t>(list.GetItemCount());
    for (int row = 0; row < list.GetItemCount(); ++row) {
        uint64_t kind = 0;
        run.members += list.GetItemData(row, &kind, nullptr) && (kind & kRowKindArchiveMember) != 0;
    }
    return run;
}

// Each run in a child process of its own, so that its peak memory is its own and not what the
// runs before it left in this process's heap.
ArchiveRun InChild(const std::vector<std::string>& paths, const std::string& database, size_t engines)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const ArchiveRun run = ListArchives(paths, database, engines);
        const ssize_t written = write(channel[1], &run, sizeof run);
        _exit(written == sizeof run ? 0 : 1);
    }
    close(channel[1]);
    ArchiveRun run;
    if (child < 0 || read(channel[0], &run, sizeof run) != sizeof run)
        run = {};
    close(channel[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return run;
}

// How long a cancellation takes to end a job that is inside the package: the worst of a few.
double CancelMilliseconds(const std::string& deb, const std::string& database)
{
    double worst = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        CResultList list;
        CQuietEvents events;
        CAnalysisHost host(list, &events);
        host.Options().lookInsideArchives = true;
        if (!host.LoadEngines(database, 1))
            return -1;
        std::atomic<bool> done{false};
        std::thread job([&] {
            host.RunPathList({deb}, false);
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 15 * attempt));
        const auto asked = Clock::now();
        host.CancelFlag().Set();
        job.join();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
    }
    return worst;
}

void BenchDebianPackages(const std::string& given, const std::string& database)
{
    std::string fetched;
    const std::vector<std::string> debs = DebianPackages(given, fetched);
    if (debs.empty()) {
        std::printf("debian packages: none found (give a folder with --debs)\n");
        return;
    }
    const std::string listFile = "/tmp/vemorin-bench-" + std::to_string(getpid()) + ".debs";
    unsigned long long bytes = 0;
    std::string largest;
    uintmax_t largestSize = 0;
    {
        std::ofstream out(listFile);
        for (const auto& deb : debs) {
            out << deb << "\n";
            std::error_code ec;
            const uintmax_t size = std::filesystem::file_size(deb, ec);
            bytes += size;
            if (size > largestSize)
                largestSize = size, largest = deb;
        }
    }
    TimeFile({"-z"}, database, listFile); // the page cache, for both alike
    const ArchiveRun serial = InChild(debs, database, 1);
    const ArchiveRun parallel = InChild(debs, database, platform::UsableProcessorCount());
    const double fileZ = TimeFile({"-z"}, database, listFile);
    const ArchiveRun alone = InChild({largest}, database, 1);
    const double cancel = CancelMilliseconds(largest, database);
    std::remove(listFile.c_str());
    if (!fetched.empty())
        std::filesystem::remove_all(fetched);

    const double mib = static_cast<double>(bytes) / (1 << 20), count = static_cast<double>(debs.size());
    std::printf("debian packages: %zu (%.1f MiB), looked inside: %zu rows, %zu of them members\n", debs.size(), mib,
                serial.rows, serial.members);
    std::printf("archives, 1 engine:                  %8.3f s  %8.1f files/s  %7.1f MiB/s\n", serial.seconds,
                count / serial.seconds, mib / serial.seconds);
    std::printf("archives, %2u engines:                %8.3f s  %8.1f files/s  %7.1f MiB/s\n",
                platform::UsableProcessorCount(), parallel.seconds, count / parallel.seconds, mib / parallel.seconds);
    std::printf("file -z:                             %8.3f s  %8.1f files/s  %7.1f MiB/s\n", fileZ, count / fileZ,
                mib / fileZ);
    std::printf("ratio archives 1 engine / file -z:   %8.2f\n", serial.seconds / fileZ);
    std::printf("peak memory, 1 engine, all packages: %8.1f MiB above the loaded engine (rows included)\n",
                static_cast<double>(serial.peakKiB) / 1024);
    std::printf("peak memory, 1 engine, largest (%.1f MiB, %zu members): %.1f MiB\n",
                static_cast<double>(largestSize) / (1 << 20), alone.members, static_cast<double>(alone.peakKiB) / 1024);
    std::printf("cancellation inside it, worst of 5:  %8.1f ms\n", cancel);
}

// ---- The figures held against file(1) side by side, each a ratio of runs taken in turn ----

// A finished child's wall time and its peak resident memory (the largest process it waited
// for, itself included).

// Medians of a and b and of the ratio of each pair, with the peaks' medians.
struct PairedRuns {
    Measured a, b;
    double ratio = 0;
};

PairedRuns MeasurePaired(int runs, const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::vector<double> as, bs, ratios, aPeaks, bPeaks;
    for (int i = 0; i < runs; ++i) {
        const Measured ra = Measure(a), rb = Measure(b);
        as.push_back(ra.seconds);
        bs.push_back(rb.seconds);
        aPeaks.push_back(ra.peakMiB);
        bPeaks.push_back(rb.peakMiB);
        ratios.push_back(ra.seconds / rb.seconds);
    }
    return {{Median(as), Median(aPeaks)}, {Median(bs), Median(bPeaks)}, Median(ratios)};
}

// This process, and so every program it starts, on the first `count` processors of its mask
// until the object goes.
class CPinnedProcessors {
public:
    explicit CPinnedProcessors(unsigned count)
    {
        CPU_ZERO(&saved_);
        if (sched_getaffinity(0, sizeof saved_, &saved_) != 0)
            return;
        cpu_set_t mask;
        CPU_ZERO(&mask);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < static_cast<int>(count); ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &mask);
                ++taken;
            }
        pinned_ = CPU_COUNT(&mask) == static_cast<int>(count) && sched_setaffinity(0, sizeof mask, &mask) == 0;
    }
    ~CPinnedProcessors()
    {
        if (pinned_)
            sched_setaffinity(0, sizeof saved_, &saved_);
    }
    bool Pinned() const { return pinned_; }

private:
    cpu_set_t saved_;
    bool pinned_ = false;
};

std::string WriteNulList(const std::vector<std::string>& files, const std::string& name)
{
    const std::string path = "/tmp/vemorin-bench-" + std::to_string(getpid()) + "-" + name + ".list0";
    std::ofstream out(path, std::ios::binary);
    for (const auto& f : files)
        out << f << '\0';
    return path;
}

// `file -b` over a NUL-separated list, `parallel` processes of 100 names at a time.
std::vector<std::string> XargsFile(const std::string& database, const std::string& nulList, unsigned parallel)
{
    return {"sh", "-c",
            "exec xargs -0 -P" + std::to_string(parallel) + " -n 100 file -m '" + database + "' -b < '" + nulList +
                "'"};
}

void PrintRow(const char* measure, const PairedRuns& p, const char* against)
{
    std::printf("  %-58s %7.3f s vs %7.3f s %-28s ratio %5.2f  [load %s]\n", measure, p.a.seconds, p.b.seconds, against,
                p.ratio, LoadAverage().c_str());
}

// The distinct payloads that -p hands to the library (the resources of the types it identifies
// rather than counts, cut to the library's byte limit), each written to a file of its own.
std::vector<std::string> WriteDistinctPayloads(const std::vector<std::string>& images, const std::string& folder,
                                               uint64_t byteLimit)
{
    class CPayloads : public CPeResourceEvents {
    public:
        CPayloads(CByteStream& stream, uint64_t limit, std::unordered_set<std::string>& seen)
            : stream_(stream), limit_(limit), seen_(seen)
        { }
        std::vector<std::string> fresh;
        bool OnResourceType(CPeResourceDirectory&, const PeResourceId& type) override
        {
            const ResourceTypeRole role = type.named ? RoleOfResourceType(type.name) : RoleOfResourceType(type.id);
            return role.kind == ResourceTypeRole::Content;
        }
        void OnResource(CPeResourceDirectory&, const PeResource& resource) override
        {
            if (!resource.located || resource.size == 0)
                return;
            std::string bytes(std::min(resource.size, limit_), '\0');
            uint64_t got = 0;
            if (stream_.Read(resource.offset, bytes.size(), bytes.data(), got) && got > 0) {
                bytes.resize(got);
                if (seen_.insert(bytes).second)
                    fresh.push_back(std::move(bytes));
            }
        }

    private:
        CByteStream& stream_;
        uint64_t limit_;
        std::unordered_set<std::string>& seen_;
    };
    std::unordered_set<std::string> seen;
    std::vector<std::string> written;
    for (const std::string& path : images) {
        CFileStream stream(path);
        if (!stream.Open())
            continue;
        CPeImage image(&stream);
        CPeResourceDirectory directory;
        CPayloads payloads(stream, byteLimit, seen);
        if (image.Parse() && image.IsNtHeadersKnown() && directory.Load(image))
            directory.Walk(payloads);
        for (const std::string& bytes : payloads.fresh) {
            written.push_back(folder + "/payload-" + std::to_string(written.size()));
            std::ofstream(written.back(), std::ios::binary) << bytes;
        }
    }
    return written;
}

// The packages extracted with bsdtar (the tar archives inside them too), then `file -b` over
// every member, in `parallel` processes.
std::vector<std::string> BsdtarThenFile(const std::string& database, const std::string& debList, unsigned parallel)
{
    const std::string folder = "/tmp/vemorin-bench-" + std::to_string(getpid()) + "-members";
    return {"sh", "-c",
            "t='" + folder +
                "'; rm -rf \"$t\"; mkdir -p \"$t\"; i=0; while IFS= read -r d; do i=$((i+1)); "
                "mkdir -p \"$t/$i\"; bsdtar -xf \"$d\" -C \"$t/$i\" 2>/dev/null; for m in \"$t/$i\"/*.tar*; do "
                "[ -f \"$m\" ] && mkdir -p \"$m.d\" && bsdtar -xf \"$m\" -C \"$m.d\" 2>/dev/null; done; done < '" +
                debList + "'; find \"$t\" -type f -print0 | xargs -0 -P" + std::to_string(parallel) +
                " -n 100 file -m '" + database + "' -b; rm -rf \"$t\""};
}

void PrintGoals(const Arguments& args, const std::string& database, const std::vector<std::string>& files)
{
    const unsigned usable = platform::UsableProcessorCount();
    const std::string listFile = WriteList(files, "goals");
    const std::string nulList = WriteNulList(files, "goals");
    const int runs = args.runs;
    std::printf("side by side, %zu files, medians of %d runs taken in turn (ratio: of each pair):\n", files.size(),
                runs);
    const std::vector<std::string> fileB{"file", "-m", database, "-b", "-f", listFile};
    Measure(fileB); // the page cache, for both alike

    const PairedRuns one = MeasurePaired(runs, CliArgs(database, listFile, 1), fileB);
    PrintRow("four answers, 1 engine", one, "one file -b");
    const PairedRuns all = MeasurePaired(runs, CliArgs(database, listFile, usable),
                                         XargsFile(database, nulList, usable));
    char measure[128];
    std::snprintf(measure, sizeof measure, "four answers, %u engines", usable);
    char against[64];
    std::snprintf(against, sizeof against, "xargs -P%u file -b", usable);
    PrintRow(measure, all, against);
    const PairedRuns allVsOne = MeasurePaired(runs, CliArgs(database, listFile, usable), fileB);
    PrintRow(measure, allVsOne, "one file -b");
    const PairedRuns xargsVsOne = MeasurePaired(runs, XargsFile(database, nulList, usable), fileB);
    std::snprintf(measure, sizeof measure, "xargs -P%u file -b (one answer)", usable);
    PrintRow(measure, xargsVsOne, "one file -b");
    {
        CPinnedProcessors pinned(2);
        if (pinned.Pinned()) {
            const PairedRuns two = MeasurePaired(runs, CliArgs(database, listFile, 0), XargsFile(database, nulList, 2));
            PrintRow("2 processors pinned, default engine count", two, "xargs -P2 file -b");
            const PairedRuns twoVsOne = MeasurePaired(runs, CliArgs(database, listFile, 0), fileB);
            PrintRow("2 processors pinned, default engine count", twoVsOne, "one file -b");
            std::printf("  %-58s %7.1f MiB (engines: %u)  [load %s]\n", "peak memory, 2 processors pinned",
                        two.a.peakMiB, platform::UsableProcessorCount(), LoadAverage().c_str());
        } else {
            std::printf("  2 processors pinned: this process may not use 2 processors\n");
        }
    }
    std::printf("  %-58s %7.1f MiB, %u engines %7.1f MiB; file -b %.1f MiB, xargs' largest file %.1f MiB  [load %s]\n",
                "peak memory, 1 engine", one.a.peakMiB, usable, all.a.peakMiB, one.b.peakMiB, all.b.peakMiB,
                LoadAverage().c_str());

    // Start-up and end on one small file: the programs' own default databases, then both on
    // the compiled one.
    const std::string cli = platform::ExecutableDirectory() + "vemorin-cli";
    const std::string probe = "/etc/hostname";
    const int startupRuns = std::max(runs, 11);
    PrintRow("vemorin-cli FILE (its default database)", MeasurePaired(startupRuns, {cli, probe}, {"file", probe}),
             "file FILE");
    PrintRow("vemorin-cli -m magic.mgc FILE",
             MeasurePaired(startupRuns, {cli, "-m", database, probe}, {"file", "-m", database, probe}),
             "file -m magic.mgc FILE");

    std::string fetched;
    std::vector<std::string> debs = DebianPackages(args.debs, fetched);
    // vemorin-cli, like file without -L, answers a link as a link.
    for (std::string& deb : debs) {
        std::error_code ec;
        const std::filesystem::path real = std::filesystem::canonical(deb, ec);
        if (!ec)
            deb = real.string();
    }
    if (!debs.empty()) {
        const std::string debList = WriteList(debs, "goals-debs");
        Measure(BsdtarThenFile(database, debList, 1));
        const PairedRuns zOne = MeasurePaired(runs, CliArgs(database, debList, 1, {"-z"}),
                                              BsdtarThenFile(database, debList, 1));
        std::snprintf(measure, sizeof measure, "-z over %zu packages, 1 engine", debs.size());
        PrintRow(measure, zOne, "bsdtar -x, then file -b");
        const PairedRuns zAll = MeasurePaired(runs, CliArgs(database, debList, usable, {"-z"}),
                                              BsdtarThenFile(database, debList, usable));
        std::snprintf(measure, sizeof measure, "-z over %zu packages, %u engines", debs.size(), usable);
        std::snprintf(against, sizeof against, "bsdtar -x, xargs -P%u file", usable);
        PrintRow(measure, zAll, against);
        std::remove(debList.c_str());
    }
    if (!fetched.empty())
        std::filesystem::remove_all(fetched);

    // -p like for like: what file -b spends on each image and on each distinct payload.
    const std::string folder = "/tmp/vemorin-bench-" + std::to_string(getpid()) + "-goals-pe";
    std::filesystem::create_directories(folder + "/payloads");
    std::vector<std::string> images = WritePeTree(folder, args.pairs);
    const std::vector<std::string> found = FindWindowsImages(args.windows);
    images.insert(images.end(), found.begin(), found.end());
    const std::vector<std::string> payloads = WriteDistinctPayloads(images, folder + "/payloads", 7u << 20);
    std::vector<std::string> both = images;
    both.insert(both.end(), payloads.begin(), payloads.end());
    const std::string imageList = WriteList(images, "goals-pe");
    const std::string bothList = WriteList(both, "goals-pe-payloads");
    Measure({"file", "-m", database, "-b", "-f", bothList});
    const PairedRuns pe = MeasurePaired(runs, CliArgs(database, imageList, 1, {"-p"}),
                                        {"file", "-m", database, "-b", "-f", bothList});
    std::snprintf(measure, sizeof measure, "-p, %zu images, 1 engine", images.size());
    std::snprintf(against, sizeof against, "file -b, images + %zu payloads", payloads.size());
    PrintRow(measure, pe, against);
    std::remove(imageList.c_str());
    std::remove(bothList.c_str());
    std::filesystem::remove_all(folder);
    std::remove(listFile.c_str());
    std::remove(nulList.c_str());
}

// The results list's insertion, sorts and bytes per row at `rows` rows, as vemorin-list-bench
// beside this program prints them.
void PrintResultsList(int rows)
{
    std::printf("results list (vemorin-list-bench %d):\n", rows);
    if (!RunThrough({platform::ExecutableDirectory() + "vemorin-list-bench", std::to_string(rows)}))
        std::printf("results list: vemorin-list-bench did not run\n");
}

} // namespace

int main(int argc, char** argv)
{
    Arguments args;
    if (!ParseArguments(argc, argv, args))
        return 2;
    std::printf("load average at the start: %s\n", LoadAverage().c_str());
    std::vector<std::string> files = args.list ? ReadList(args.list) : DefaultList();
    const std::string database = platform::ExecutableDirectory() + "magic.mgc";
    const std::string listFile = "/tmp/vemorin-bench-" + std::to_string(getpid()) + ".list";
    {
        std::ofstream out(listFile);
        for (const auto& f : files)
            out << f << "\n";
    }
    unsigned long long totalSize = 0;
    for (const auto& f : files) {
        struct stat st { };
        if (stat(f.c_str(), &st) == 0)
            totalSize += static_cast<unsigned long long>(st.st_size);
    }

    PrintGoals(args, database, files);
    if (args.sideBySideOnly) {
        std::remove(listFile.c_str());
        std::printf("load average at the end: %s\n", LoadAverage().c_str());
        return 0;
    }

    CountingListener listener;
    CMagicEngine engine;
    engine.SetListener(&listener);
    if (!engine.LoadLibrary() || !engine.Open(database)) {
        std::cerr << "cannot load the engine or the database " << database << "\n";
        return 1;
    }
    // Warm the page cache and the database for every contender alike.
    TimeFile({}, database, listFile);

    const long long readBefore = BytesRead();
    const auto start = Clock::now();
    for (const auto& f : files)
        engine.Identify(AnalysisItem::ForPath(f.c_str()), 0);
    const double engineSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long long readBytes = BytesRead() - readBefore;

    const double fileB = TimeFile({}, database, listFile);
    const double fileMime = TimeFile({"--mime-type"}, database, listFile);
    const double fileEncoding = TimeFile({"--mime-encoding"}, database, listFile);
    const double fileExtension = TimeFile({"--extension"}, database, listFile);
    const double fileAll = fileB + fileMime + fileEncoding + fileExtension;
    const double cliSerial = TimeCli(1, database, listFile);
    const double cliParallel = TimeCli(0, database, listFile);
    const CallCount calls = CountLibmagicCalls(engine.Library(), database, files);

    std::printf("files: %zu (%.1f MiB), answers delivered: %zu, messages: %zu\n", files.size(),
                static_cast<double>(totalSize) / (1 << 20), listener.matches, listener.messages);
    std::printf("engine, all four answers:            %8.3f s  %7.3f ms/file\n", engineSeconds,
                1000 * engineSeconds / static_cast<double>(files.size()));
    std::printf("file -b:                             %8.3f s  %7.3f ms/file\n", fileB,
                1000 * fileB / static_cast<double>(files.size()));
    std::printf("file -b + --mime-type + --mime-encoding + --extension: %8.3f s\n", fileAll);
    std::printf("ratio engine / file -b:              %8.2f\n", engineSeconds / fileB);
    std::printf("ratio engine / four file runs:       %8.2f\n", engineSeconds / fileAll);
    std::printf("vemorin-cli, 1 engine:               %8.3f s  ratio to file -b %5.2f\n", cliSerial, cliSerial / fileB);
    std::printf("vemorin-cli, %2u engines:             %8.3f s  ratio to file -b %5.2f\n",
                platform::UsableProcessorCount(), cliParallel, cliParallel / fileB);
    PrintSandboxCost(args.runs, database, listFile);
    std::remove(listFile.c_str());
    std::printf("engine bytes read per byte of file:  %8.2f\n",
                totalSize ? static_cast<double>(readBytes) / static_cast<double>(totalSize) : 0.0);
    if (calls.known)
        std::printf("libmagic calls per file:             %8.2f  (files with 1, 2, 3, 4+ calls: %zu %zu %zu %zu)\n",
                    calls.perFile, calls.files[0], calls.files[1], calls.files[2], calls.files[3]);
    else
        std::printf("libmagic calls per file:             not counted by this library\n");
    PrintStartup(database, args.runs);
    PrintPeOverhead(args, database);
    BenchDebianPackages(args.debs, database);
    PrintResultsList(args.listRows);
    std::printf("load average at the end: %s\n", LoadAverage().c_str());
    return 0;
}
