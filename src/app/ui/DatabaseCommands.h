#pragma once
// The main window's database: where it is, and the commands over it (select another, reload,
// list its entries, check and compile sources). Every command leaves every engine with the
// database in use loaded (the new one after Select); the dialogs are refused while a job runs.
// The match candidates that the rule pane shows are the database's, and forgotten with it.

#include <cstddef>
#include <memory>
#include <string>

class CMainDialog;
class CMatchCandidates;

class CDatabaseCommands {
public:
    explicit CDatabaseCommands(CMainDialog& window);
    ~CDatabaseCommands();

    // How many engines identify at once (default: one per processor).
    void SetEngineCount(size_t engines) { engineCount_ = engines > 0 ? engines : 1; }
    // The folder that a relative `Database` option and the default databases are taken
    // against; empty means the executable's.
    void SetExecutableDirectory(const std::string& directory) { executableDirectory_ = directory; }
    const std::string& Path() const { return path_; }
    CMatchCandidates& Candidates() { return *candidates_; }

    // Fills the path from the `Database` option or the defaults and shows what the user must
    // know about it; 1 when a database was found.
    int Locate();
    // At the window's start: locates the database and loads it into every engine.
    void LoadAtStartup();
    // Every engine with the database of Path(); false when it did not load.
    bool LoadEngines();
    // A database is open, or one is located and loads now.
    bool Usable();

    void Select();
    void Check();
    void Compile();
    void List();
    void Reload();

private:
    // Every engine again, so that a job with several identifies with the database the window shows.
    void Reopen();
    bool RefusedWhileRunning();

    CMainDialog& window_;
    size_t engineCount_;
    std::string executableDirectory_;
    std::string path_;
    std::unique_ptr<CMatchCandidates> candidates_;
};
