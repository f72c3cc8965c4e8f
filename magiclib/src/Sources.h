#pragma once
// Where a database path's compiled images come from, resolved the way libmagic resolves it,
// but for folders: "x.mgc" is read as is; a folder "x" is compiled from its sources; for any
// other path "x", a compiled "x.mgc" beside it wins, else "x" is a file of sources and is
// compiled.

#include "CompiledImage.h"

#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lm64 {

// libmagic's compiler writes into the current directory; every change of it in this process
// happens under this lock, in one short step.
std::mutex& WorkingDirectoryLock();
// Runs libmagic's compiler on source with folder as the current directory, where it writes
// "<last name of source>.mgc"; what libmagic said on standard error goes to diagnostics.
int CompileWithin(void* inner, const std::string& folder, const std::string& source, std::string& diagnostics);
// What a compile of the sources at source (absolute) depends on: the sources and the libmagic
// that compiles and reads them. settled: whether every file last changed before the clock's
// current tick. File times move in ticks, so a file changed again within the tick of its last
// change would keep its fingerprint: a compile of it is not kept.
std::string CompiledCacheKey(const std::string& source, bool& settled);
// The absolute form of a source path, without trailing slashes.
std::string SourcePath(const std::string& path);

// A private folder in $TMPDIR (else /tmp) for compiled sources, removed with its files at the
// end. It is made only when a compile needs it: a load that finds its compiled files leaves
// nothing in the temporary folder for an interrupted run to leave behind.
class TemporaryFolder {
public:
    TemporaryFolder() = default;
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    // The folder, made at the first call; empty when it could not be made.
    const std::string& Path();

private:
    std::string path_;
    bool made_ = false;
};

struct ResolvedElement {
    std::string element; // as given
    std::string compiled; // the .mgc file libmagic would use (possibly in a temporary folder)
    std::string sourcesRoot; // a folder or file of sources the element names, "" when none
};

std::vector<std::string> SplitDatabaseList(const std::string& list);
// Compiles sources into `into` when needed; on failure returns nullopt with libmagic's text.
std::optional<ResolvedElement> ResolveElement(const std::string& element, TemporaryFolder& into, std::string& error);
// A compiled database, refused (with the reason in error) unless it is a regular file within
// the size a database can have.
std::optional<ImageBytes> ReadWholeFile(const std::string& path, std::string* error = nullptr);
// ReadWholeFile, then the image in it; on failure nullopt with the reason in error.
std::optional<CompiledImage> ReadCompiledImage(const std::string& path, std::string& error);
// A fingerprint that changes whenever what the element resolves to changes; newest, when
// given, is raised to the latest change time among the files it looked at.
std::string Fingerprint(const std::string& element, timespec* newest = nullptr);

} // namespace lm64
