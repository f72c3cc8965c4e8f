/*
 * Builds a database from a source folder and brings it to the chosen path. CompileDatabaseTo works
 * out the library's fixed output name, reserves a parking name, parks a file found at the fixed
 * name, runs the engine, delivers the result and restores the parked file. Delivery has to come
 * before restoring, because both use the fixed name. The moves go through Move, where the fault
 * hook can stop them, and their failures are shown by ShowMoveError.
 */
#include "database/DatabaseCompiler.h"

#include "database/DatabasePaths.h"
#include "database/FileMove.h"
#include "fs/PathUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The same file, also under two spellings of its path.
bool SamePath(const std::string& a, const std::string& b)
{
    std::string left, right;
    if (!ResolvePath("/", a, left) || !ResolvePath("/", b, right))
        return a == b;
    if (left == right)
        return true;
    struct stat l {
    }, r{};
    // Device and inode decide where the spellings differ, as with a symbolic link. If either file
    // does not exist, the two count as different.
    return stat(left.c_str(), &l) == 0 && stat(right.c_str(), &r) == 0 && l.st_dev == r.st_dev && l.st_ino == r.st_ino;
}

} // namespace

std::string MoveErrorText(int error, const std::string& path, const char* phrase)
{
    char code[32];
    std::snprintf(code, sizeof code, " Error 0x%08X", static_cast<unsigned>(error));
    // strerror answers a code it does not know with "Unknown error" and the number; such codes,
    // zero and negative ones take the hexadecimal form, so 999 gives " Error 0x000003E7".
    const char* system = error > 0 ? std::strerror(error) : nullptr;
    const bool known = system && std::strncmp(system, "Unknown error", 13) != 0;
    std::string text = known ? " " + std::string(system).substr(0, 254) : std::string(code);
    return text + "\r\n" + path + phrase;
}

CDatabaseCompiler::CDatabaseCompiler(CMagicEngine& engine, PromptOwner owner) : engine_(engine), owner_(owner)
{ }

std::string CDatabaseCompiler::FixedOutputName(const std::string& sourceFolder)
{
    std::string folder = sourceFolder;
    // "/db/magic//" becomes "/db/magic.mgc"; the size test keeps a lone "/" from being emptied.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + ".mgc";
}

std::string CDatabaseCompiler::TemporaryDirectory()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string directory = tmp && *tmp ? tmp : "/tmp";
    // The empty string for an over-long path makes CompileDatabaseTo return 0 before it touches a
    // file.
    return directory.size() < kPathBufferSize ? directory : std::string();
}

int CDatabaseCompiler::Move(Step step, const std::string& from, const std::string& to) const
{
    if (const int injected = Fault(step))
        return injected;
    return MoveFileReplacing(from, to);
}

void CDatabaseCompiler::ShowMoveError(int error, const std::string& path, const char* phrase) const
{
    CPrompt::Current().MessageBox(owner_, MoveErrorText(error, path, phrase), nullptr, MessageError);
}

int CDatabaseCompiler::CompileDatabaseTo(const std::string& sourceFolder, const std::string& outputPath)
{
    if (sourceFolder.empty() || !IsDirectory(sourceFolder))
        return 0;
    const std::string fixed = FixedOutputName(sourceFolder);
    const std::string directory = TemporaryDirectory();
    if (directory.empty() || Fault(Step::CreateParkingFile))
        return 0;
    std::string parking = directory + "/~vemorinXXXXXX";
    const int fd = mkstemp(parking.data());
    if (fd < 0)
        return 0;
    close(fd);
    const bool elsewhere = !SamePath(fixed, outputPath);
    bool parked = false;
    // When the output is the fixed name itself, nothing is parked: the file there is the one to be
    // replaced. The empty file from mkstemp is either overwritten by the move or unlinked.
    if (IsReadableFile(fixed) && elsewhere) {
        if (const int error = Move(Step::Park, fixed, parking)) {
            ShowMoveError(error, fixed, kNotMovablePhrase);
            unlink(parking.c_str());
            return 0;
        }
        parked = true;
    } else {
        unlink(parking.c_str());
    }
    int result = engine_.CompileDatabase(sourceFolder) ? 1 : 0;
    if (result && elsewhere) {
        if (const int error = Move(Step::Deliver, fixed, outputPath)) {
            ShowMoveError(error, outputPath, kCannotBeCreatedPhrase);
            result = 0;
        }
    }
    // Runs after a failed compilation or delivery too. A failed restore leaves result alone, so 1
    // still means that the output was delivered.
    if (parked) {
        // The parked file is the user's database: when it cannot go back, it stays and the
        // user is told where, rather than lose it.
        if (const int error = Move(Step::Restore, parking, fixed))
            ShowMoveError(error, parking, kNotRestoredPhrase);
    }
    return result;
}
