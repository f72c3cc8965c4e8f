/*
 * Runs the database tools of the command line: checking a database, compiling a folder, and
 * listing where two databases answer differently. The first two load the library, then call the
 * confine callback, then do the work with stops held back, and return 0 or 1 after reporting the
 * outcome. The comparison needs no engine: it takes two result lists already filled, pairs their
 * rows by path and position, and writes the differences to the sink.
 */
#include "cli/DatabaseCommands.h"

#include "cli/StopHold.h"
#include "database/DatabaseCompiler.h"
#include "engine/MagicEngine.h"
#include "fs/PathUtils.h"

#include <cstdio>
#include <map>
#include <tuple>

namespace {

// Errors of the library go to standard error as they come.
class CStderrListener : public CMagicEngineListener {
public:
    void OnError(CMagicEngine&, const std::string& text) override
    {
        std::fprintf(stderr, "vemorin-cli: %s\n", text.c_str());
    }
    void OnWarning(CMagicEngine& engine, const std::string& text) override { OnError(engine, text); }
    void OnMatch(CMagicEngine&, MatchResult&) override { }
    void OnNoMatch(CMagicEngine&, MatchResult&) override { }
    void OnItemMessage(CMagicEngine&, const AnalysisItem&, const std::string&) override { }
    void OnDatabaseEntry(CMagicEngine&, DatabaseEntry&) override { }
};

// The engine may have no error text or an empty one; the fallback stands in for both.
std::string Reason(CMagicEngine& engine, const char* fallback)
{
    const std::optional<std::string> text = engine.GetErrorText();
    return text && !text->empty() ? *text : fallback;
}

// What the comparison looks at in a row; a change in any one of the three fields makes two answers
// differ.
struct Answer {
    std::string description, type, extension;
    bool operator==(const Answer&) const = default;
};

std::string Shown(const Answer& a)
{
    std::string text = a.description;
    if (!a.type.empty())
        text += " [" + a.type + "]";
    if (!a.extension.empty())
        text += " {" + a.extension + "}";
    return text;
}

// The answers by path and by position among the path's rows, in the order of the rows.
std::vector<std::pair<std::pair<std::string, int>, Answer>> AnswersOf(const CResultList& list)
{
    std::vector<std::pair<std::pair<std::string, int>, Answer>> answers;
    std::map<std::string, int> seen;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        const std::string path = list.GetItemText(row, kColumnPath);
        // The count starts at 0 for a new path, so two rows of a.bin get the keys (a.bin, 0) and
        // (a.bin, 1). A path listed twice goes on counting, which keeps the keys unique.
        answers.push_back({{path, seen[path]++},
                           {list.GetItemText(row, kColumnDescription), list.GetItemText(row, kColumnMimeType),
                            list.GetItemText(row, kColumnExtension)}});
    }
    return answers;
}

void AppendJsonString(std::string& out, const std::string& value)
{
    out += '"';
    for (const char c : value) {
        if (c == '"' || c == '\\') {
            out += '\\';
            // Without the cast, bytes from 0x80 up would be negative where char is signed and
            // would be escaped as control characters; with it, UTF-8 passes through unchanged.
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

void AppendJsonAnswer(std::string& out, const Answer& a)
{
    out += "{\"description\": ";
    AppendJsonString(out, a.description);
    out += ", \"type\": ";
    AppendJsonString(out, a.type);
    out += ", \"extension\": ";
    AppendJsonString(out, a.extension);
    out += "}";
}

} // namespace

int CheckDatabaseCommand(const std::string& path, const std::function<void()>& confine)
{
    // Declared before the engine, so it is destroyed after it and the engine's listener pointer
    // stays valid to the end.
    CStderrListener listener;
    CMagicEngine engine;
    engine.SetListener(&listener);
    if (!engine.LoadLibrary())
        return 1;
    // Confinement comes after the library is loaded, whose files it might put out of reach, and
    // before the database is read.
    confine();
    bool checked = false;
    {
        // The check compiles a folder in the temporary folder.
        const CStopHold hold;
        checked = engine.CheckDatabase(path);
    }
    if (!checked) {
        std::fprintf(stderr, "vemorin-cli: %s: %s\n", path.c_str(),
                     Reason(engine, "Unknown error checking database").c_str());
        return 1;
    }
    std::printf("Database checked with success\n");
    return 0;
}

int CompileDatabaseCommand(const std::string& folder, const std::string& output,
                           const std::function<void(const std::vector<std::string>&)>& confine)
{
    if (!IsDirectory(folder)) {
        std::fprintf(stderr, "vemorin-cli: %s: Magic directory doesn't exists\n", folder.c_str());
        return 1;
    }
    CStderrListener listener;
    CMagicEngine engine;
    engine.SetListener(&listener);
    if (!engine.LoadLibrary())
        return 1;
    const std::string target = output.empty() ? CDatabaseCompiler::FixedOutputName(folder) : output;
    // Both names are passed, since the fixed one beside the folder and the target of -o may lie in
    // different folders and the caller allows writing by folder.
    confine({CDatabaseCompiler::FixedOutputName(folder), target});
    // File failures are shown by the compiler through the prompt, on standard error here.
    CDatabaseCompiler compiler(engine);
    bool built = false;
    {
        // An older compiled file waits in the temporary folder while the new one is made: a stop
        // meanwhile would leave it there instead of beside its folder.
        const CStopHold hold;
        built = compiler.CompileDatabaseTo(folder, target);
    }
    if (!built) {
        const std::optional<std::string> reason = engine.GetErrorText();
        // The joined string is a temporary that lives until the whole fprintf call is done, so its
        // c_str() is still valid when printed.
        std::fprintf(stderr, "vemorin-cli: Error building datadbase%s\n",
                     reason && !reason->empty() ? (": " + *reason).c_str() : "");
        return 1;
    }
    std::printf("Database successfully built: %s\n", target.c_str());
    return 0;
}

// Returns 0 when no answer differs, 1 when at least one does and 2 when the output could not be
// written. Formats other than Json get the tab-separated table.
int WriteChangedAnswers(const CResultList& current, const CResultList& other, OutputFormat format,
                        CFileExportSink& sink)
{
    const auto now = AnswersOf(current);
    std::map<std::pair<std::string, int>, Answer> then;
    for (const auto& [key, answer] : AnswersOf(other))
        then[key] = answer;
    // Keys seen in the current list, so that the second loop adds only rows the other list has
    // alone.
    std::map<std::pair<std::string, int>, bool> inCurrent;
    std::string text = format == OutputFormat::Json ? "[\n" : "Path\tCurrent database\tOther database\n";
    bool first = true;
    auto add = [&](const std::string& path, const Answer& a, const Answer& b) {
        if (format == OutputFormat::Json) {
            // The comma goes before each entry but the first, so none trails the last one.
            text += first ? "  {\"path\": " : ",\n  {\"path\": ";
            AppendJsonString(text, path);
            text += ", \"current\": ";
            AppendJsonAnswer(text, a);
            text += ", \"other\": ";
            AppendJsonAnswer(text, b);
            text += "}";
        } else {
            text += path + "\t" + Shown(a) + "\t" + Shown(b) + "\n";
        }
        first = false;
    };
    for (const auto& [key, answer] : now) {
        inCurrent[key] = true;
        const auto it = then.find(key);
        const Answer missing{};
        // Rows pair by position, not by content: if the current list has two rows for a.bin and
        // the other has one, (a.bin, 1) is written with an empty other answer. The end test comes
        // first because the iterator must not be read there; it also reports an unpaired row whose
        // own fields are all empty.
        if (it == then.end() || !(it->second == answer))
            add(key.first, answer, it == then.end() ? missing : it->second);
    }
    // These come last, in the other list's order, with an empty current answer.
    for (const auto& [key, answer] : AnswersOf(other))
        if (!inCurrent.count(key))
            add(key.first, Answer{}, answer);
    // Without entries the text becomes "[", a line break and "]", still a valid empty array;
    // otherwise the last entry's line has to be ended first.
    if (format == OutputFormat::Json)
        text += first ? "]\n" : "\n]\n";
    const bool written = sink.WriteBytes(text);
    if (sink.Close() != 0 || !written)
        return 2;
    // first is still true only if add never ran, so it doubles as the "no difference" flag.
    return first ? 0 : 1;
}
