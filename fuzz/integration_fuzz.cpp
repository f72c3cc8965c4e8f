// libFuzzer target over the integration's files as they are read and written on disk: whatever
// a user's file at one of their names holds, and whether the name is the file or a link to it,
// installing and removing the integration never changes a file that lacks the program's marker,
// rewrites one that has it (through the link, which stays), edits uca.xml exactly as its
// editor says, and removes again exactly what it wrote.
//
// Input: one byte choosing the name (uca.xml or one of the other files), one byte choosing a
// plain file or a link to it, then the file's bytes.

#include "app/IntegrationFiles.h"
#include "app/ThunarActions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Made once, removed at the end of the run; never destroyed, so that the removal can still
// read its name.
const std::string& Root()
{
    static const std::string* const root = [] {
        // Memory-backed where there is such a folder: every write is synced to disk.
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string name = (base / "integration-fuzz-XXXXXX").string();
        Check(mkdtemp(name.data()) != nullptr);
        return new std::string(name);
    }();
    static const bool removedAtExit = std::atexit([] {
                                          std::error_code ignored;
                                          fs::remove_all(*root, ignored);
                                      }) == 0;
    Check(removedAtExit);
    return *root;
}

void Put(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Get(const std::string& path)
{
    std::string content;
    return ReadFileContent(path, content) ? content : std::string("(unreadable)");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const std::string root = Root();
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(root, ignored))
        fs::remove_all(entry.path(), ignored);
    const UserFolders folders{root + "/data", root + "/config"};
    const std::string program = "/usr/bin/vemorin";
    const std::string verb = "Open with vemorin";
    const std::vector<IntegrationFile> files = IntegrationFiles(program, verb, folders);
    const std::size_t chosen = data[0] % (files.size() + 1);
    const bool thunar = chosen == files.size();
    const std::string name = thunar ? folders.configHome + "/Thunar/uca.xml" : files[chosen].path;
    const bool link = data[1] & 1;
    const std::string content(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string stored = link ? root + "/dotfiles/file" : name;
    Put(stored, content);
    if (link) {
        fs::create_directories(fs::path(name).parent_path());
        fs::create_symlink(stored, name);
    }
    const bool marked = content.find(kIntegrationMarker) != std::string::npos;

    IntegrationProblems problems;
    const int written = WriteIntegrationFiles(files, &problems);
    const int added = AddThunarAction(folders.configHome, program, verb, &problems);
    if (link)
        Check(fs::is_symlink(name));
    const std::string id = ThunarActionId(program);
    const std::string edited = WithThunarAction(WithoutThunarAction(content, id), ThunarActionElement(program, verb));
    if (thunar) {
        Check(written == 1 && added == (edited.empty() ? 0 : 1));
        Check(Get(stored) == (edited.empty() ? content : edited));
    } else {
        Check(added == 1 && written == (marked ? 1 : 0));
        Check(Get(stored) == (marked ? files[chosen].content : content));
    }
    Check(problems.size() == ((thunar ? edited.empty() : !marked) ? 1u : 0u));

    problems.clear();
    RemoveIntegrationFiles(files, &problems);
    RemoveThunarAction(folders.configHome, program, &problems);
    Check(problems.empty() || (thunar && edited.empty()));
    if (thunar) {
        Check(Get(stored) == (edited.empty() ? content : WithoutThunarAction(edited, id)));
    } else {
        // A file of the program's goes with its name (a link there included); the rest stays.
        Check(fs::exists(fs::symlink_status(name)) == !marked);
        Check(Get(stored) == (marked ? (link ? files[chosen].content : "(unreadable)") : content));
    }
    for (const IntegrationFile& file : files)
        Check(file.path == name || !fs::exists(fs::symlink_status(file.path)));
    return 0;
}
