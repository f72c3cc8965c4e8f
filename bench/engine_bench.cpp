// Identifies a list of real files through the engine with all four answers (description, MIME
// type, extensions, encodings) and, in the same run, times Debian's `file` on the same list:
// `file -b` alone, and the four `file` runs that give the same four answers. Prints the ratios.
// Then the Debian packages of a folder with archives looked into, against `file -z` on the
// same packages: files and bytes per second, the peak memory of one engine inside the largest
// package, and how soon a cancellation stops it.
//
//   vemorin-bench [LIST-FILE] [--debs FOLDER]
//       LIST-FILE  one path per line; default: every regular file under /usr/share/doc and
//                  /usr/lib/x86_64-linux-gnu
//       FOLDER     the .deb files to list; default: /var/cache/apt/archives, else a few small
//                  packages fetched with `apt-get download` into a temporary folder

#include "engine/AnalysisHost.h"
#include "engine/MagicEngine.h"
#include "platform/ModuleLoader.h"
#include "results/ListItemData.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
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
    void OnWarning(CMagicEngine&, const std::string&) override {}
    void OnMatch(CMagicEngine&, MatchResult& m) override { matches += m.description && m.mimeType && m.encoding1; }
    void OnNoMatch(CMagicEngine&, MatchResult&) override { ++matches; }
    void OnItemMessage(CMagicEngine&, const AnalysisItem&, const std::string&) override { ++messages; }
    void OnDatabaseEntry(CMagicEngine&, DatabaseEntry&) override {}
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

// Runs a program (found on PATH, or a full path), its output thrown away; wall seconds.
double TimeCommand(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return -1;
    waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// `file` with the list given through -f.
double TimeFile(const std::vector<std::string>& extra, const std::string& database, const std::string& listFile)
{
    std::vector<std::string> args{"file", "-m", database, "-b"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-f", listFile});
    return TimeCommand(args);
}

// vemorin-cli over the same list with `engines` engines (0: one per processor), all answers.
double TimeCli(size_t engines, const std::string& database, const std::string& listFile)
{
    std::vector<std::string> args{platform::ExecutableDirectory() + "vemorin-cli", "-m", database, "-T", listFile,
                                  "-f", "csv", "-o", "/dev/null"};
    if (engines)
        args.insert(args.end(), {"-j", std::to_string(engines)});
    return TimeCommand(args);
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
            TimeCommand({"sh", "-c", "cd " + fetchedInto + " && apt-get download -q file libmagic1 libmagic-mgc "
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
    void OnBusy(CAnalysisHost&, bool) override {}
    void OnStatusText(CAnalysisHost&, const std::string&) override {}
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
    const ArchiveRun parallel = InChild(debs, database, std::max(1u, std::thread::hardware_concurrency()));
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
                std::thread::hardware_concurrency(), parallel.seconds, count / parallel.seconds, mib / parallel.seconds);
    std::printf("file -z:                             %8.3f s  %8.1f files/s  %7.1f MiB/s\n", fileZ, count / fileZ,
                mib / fileZ);
    std::printf("ratio archives 1 engine / file -z:   %8.2f\n", serial.seconds / fileZ);
    std::printf("peak memory, 1 engine, all packages: %8.1f MiB above the loaded engine (rows included)\n",
                static_cast<double>(serial.peakKiB) / 1024);
    std::printf("peak memory, 1 engine, largest (%.1f MiB, %zu members): %.1f MiB\n",
                static_cast<double>(largestSize) / (1 << 20), alone.members, static_cast<double>(alone.peakKiB) / 1024);
    std::printf("cancellation inside it, worst of 5:  %8.1f ms\n", cancel);
}

} // namespace

int main(int argc, char** argv)
{
    std::string debFolder, listArgument;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--debs" && i + 1 < argc)
            debFolder = argv[++i];
        else
            listArgument = argv[i];
    }
    std::vector<std::string> files = !listArgument.empty() ? ReadList(listArgument.c_str()) : DefaultList();
    const std::string database = platform::ExecutableDirectory() + "magic.mgc";
    const std::string listFile = "/tmp/vemorin-bench-" + std::to_string(getpid()) + ".list";
    {
        std::ofstream out(listFile);
        for (const auto& f : files)
            out << f << "\n";
    }
    unsigned long long totalSize = 0;
    for (const auto& f : files) {
        struct stat st {};
        if (stat(f.c_str(), &st) == 0)
            totalSize += static_cast<unsigned long long>(st.st_size);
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
    std::remove(listFile.c_str());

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
                std::thread::hardware_concurrency(), cliParallel, cliParallel / fileB);
    std::printf("engine bytes read per byte of file:  %8.2f\n",
                totalSize ? static_cast<double>(readBytes) / static_cast<double>(totalSize) : 0.0);
    BenchDebianPackages(debFolder, database);
    return 0;
}
