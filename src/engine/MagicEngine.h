#pragma once
// The program's only gate to the magic library. It owns the library binding and one library
// cookie, hands every outcome to its listener, guards every library call so that a processor
// fault inside the library is reported and fails only that call, and serialises identifications
// between threads.

#include "engine/EngineTypes.h"
#include "engine/MagicLibrary.h"
#include "support/Descriptor.h"

#include <cstdint>

#include <mutex>
#include <optional>
#include <string>

// The regular file an identification of a path read, for reading its content on without
// opening the name again (which may name another file, or a FIFO, by then): its descriptor and
// its size when it was identified. No descriptor when the identification read no regular file
// or the library cannot hand it on.
struct IdentifiedFile {
    CDescriptor descriptor;
    uint64_t size = 0;
};

class CMagicEngine {
public:
    CMagicEngine();
    CMagicEngine(const CMagicEngine&) = delete;
    CMagicEngine& operator=(const CMagicEngine&) = delete;
    ~CMagicEngine();

    // Set once by the owner, right after construction. Not owned.
    void SetListener(CMagicEngineListener* listener) { listener_ = listener; }
    CMagicEngineListener* Listener() const { return listener_; }

    // Loads the library from the executable's folder, or from folder; failures go to OnError.
    bool LoadLibrary();
    bool LoadLibrary(const std::string& folder);
    // Closes the cookie and unloads the library.
    bool UnloadLibrary();
    const CMagicLibrary& Library() const { return library_; }

    // A new cookie, with the database at databasePath loaded, or with none for a null path (as
    // listing needs). True when a cookie exists afterwards.
    bool Open(const char* databasePath);
    bool Open(const std::string& databasePath) { return Open(databasePath.c_str()); }
    // Whether the databases opened from now on name the rule of each match (its source file,
    // line and strength; true by default). Without it a load reads less: the answers, MIME
    // types and extensions are the same, the rule's file and strength are not known.
    void SetRuleDetails(bool ruleDetails) { ruleDetails_ = ruleDetails; }
    // Opens a cookie on the database that loaded (an open engine of the same library) has
    // loaded from databasePath, without reading its files again; with a library that cannot
    // share, or when the sharing fails, it loads databasePath.
    bool OpenSharing(const CMagicEngine& loaded, const std::string& databasePath);
    // False only when the library is not loaded.
    bool Close();
    bool HasCookie() const { return cookie_ != nullptr; }
    // How many bytes of an item the library looks at; none without a cookie or when it cannot tell.
    std::optional<uint64_t> ByteLimit();

    // True when matches were delivered or a plain answer was reported. Refused (false) from
    // inside a listener call of another identification. A fault inside the library is reported
    // and gives the item a message that names the fault.
    bool Identify(const AnalysisItem& item, IdentifyOptions options);
    // The file of the last identification, when it was of a path with KeepIdentifiedFile and
    // the library gave its results; the engine forgets (closes) it at its next identification
    // or close.
    IdentifiedFile TakeIdentifiedFile();
    // Delivers every entry of the database at path through OnDatabaseEntry.
    bool ListDatabase(const std::string& path);
    // Reopens the cookie on path, then checks or compiles it; the cookie stays open on path.
    // A path that does not load fails without a report: GetErrorText then tells why.
    bool CheckDatabase(const std::string& path);
    bool CompileDatabase(const std::string& path);

    // The library's last error text; a fixed text when the library is not loaded; none when
    // there is no cookie or no text.
    std::optional<std::string> GetErrorText();
    bool ReportError();
    bool ReportWarning();

private:
    struct Outcome;
    class CIdentifyScope;

    void ReportToListener(const std::string& text);
    // Both leave the message of a fault inside the library in fault.
    bool WriteMatchAllFlag(IdentifyOptions options, std::string& fault);
    std::optional<Outcome> RunIdentification(const AnalysisItem& item, std::string& fault);
    void TakeFileFromLibrary(bool keep);
    bool Deliver(const AnalysisItem& item, Outcome& outcome);
    std::optional<std::string> LibraryErrorText();
    bool CheckOrCompile(const std::string& path, bool compile);
    static void OnListEntry(void* context, const MagicListEntry* entry);

    lm64_cookie cookie_ = nullptr;
    bool ruleDetails_ = true;
    CMagicEngineListener* listener_ = nullptr;
    std::recursive_mutex lock_;
    int lockDepth_ = 0; // guarded by lock_
    IdentifiedFile identified_; // of the last identification, until it is taken
    CMagicLibrary library_;
};
