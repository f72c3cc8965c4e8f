#pragma once
// Compiling a folder of magic sources to the file the user chose. The library always writes
// "<folder>.mgc" beside the folder; a file already there is parked in the temporary folder
// while the compilation runs and put back afterwards, and the compiled file is moved to the
// chosen output. Nothing of the run stays behind: the parking file goes in every case, a file
// found at the library's output name is back in place, and a copy made to move across file
// systems never survives a failure.

#include "engine/MagicEngine.h"
#include "support/Prompt.h"

#include <functional>
#include <string>

class CDatabaseCompiler {
public:
    // The steps that touch files, in order; a test may make any of them fail.
    enum class Step { CreateParkingFile, Park, Deliver, Restore };

    // Neither is owned. The engine ends with the source folder loaded (or nothing, when that
    // failed); the caller reopens the database in use.
    explicit CDatabaseCompiler(CMagicEngine& engine, PromptOwner owner = nullptr);

    // 1 when the compiled database is at outputPath. File failures are shown in error boxes
    // here; a failed compilation is reported by the caller from the engine's error text.
    int CompileDatabaseTo(const std::string& sourceFolder, const std::string& outputPath);

    // Returns the errno a step is to fail with, or 0 to let it run.
    void SetFaultHook(std::function<int(Step)> hook) { faultHook_ = std::move(hook); }

    // "<folder>.mgc", the name the library writes.
    static std::string FixedOutputName(const std::string& sourceFolder);
    // The folder the parking file is made in: $TMPDIR, else /tmp.
    static std::string TemporaryDirectory();

private:
    int Fault(Step step) const { return faultHook_ ? faultHook_(step) : 0; }
    int Move(Step step, const std::string& from, const std::string& to) const;
    void ShowMoveError(int error, const std::string& path, const char* phrase) const;

    CMagicEngine& engine_;
    PromptOwner owner_;
    std::function<int(Step)> faultHook_;
};

// The error box text of a failed move: " " + the system's text for error (or " Error 0x" and
// the code in 8 hexadecimal digits when it has none) + "\r\n" + path + phrase.
std::string MoveErrorText(int error, const std::string& path, const char* phrase);

inline constexpr const char* kNotMovablePhrase = " not movable (move is required to compile)";
inline constexpr const char* kCannotBeCreatedPhrase = " can't be created";
// The parked file could not be put back: it is kept where it is, and the box says where.
inline constexpr const char* kNotRestoredPhrase = " holds the earlier database: it could not be moved back";
