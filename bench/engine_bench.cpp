// Identifies a list of real files through the engine with all four answers (description, MIME
// type, extensions, encodings) and, in the same run, times Debian's `file` on the same list:
// `file -b` alone, and the four `file` runs that give the same four answers. Prints the ratios.
//
//   vemorin-bench [LIST-FILE]    one path per line; default: every regular file under
//                                /usr/share/doc and /usr/lib/x86_64-linux-gnu

#include "engine/MagicEngine.h"
#include "platform/ModuleLoader.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files = argc > 1 ? ReadList(argv[1]) : DefaultList();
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
    return 0;
}
