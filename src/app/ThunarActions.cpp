#include "app/ThunarActions.h"

#include "app/IntegrationFiles.h"

#include <sys/stat.h>

#include <string_view>

namespace {

constexpr const char* kEmptyFile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";

// One pass over the input, so the ampersand of an inserted entity is not escaped again: "a&b<c"
// gives "a&amp;b&lt;c". Quotes stay as they are, since the result is used as element text only.
std::string XmlEscaped(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

// Thunar replaces "%%" by "%": a "%" of the path must not start a field code.
std::string PercentDoubled(const std::string& text)
{
    std::string doubled;
    for (char c : text) {
        if (c == '%')
            doubled += '%';
        doubled += c;
    }
    return doubled;
}

std::string FileName(const std::string& path)
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0: the whole path is the name.
    return path.substr(path.rfind('/') + 1);
}

std::string UcaPath(const std::string& configHome)
{
    return configHome + "/Thunar/uca.xml";
}

unsigned FileMode(const std::string& path)
{
    struct stat info { };
    // The mask drops the file type and keeps the permission bits; 0644 serves a file that is not
    // there yet.
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
}

} // namespace

// Only the file name enters the id, so a program moved from /opt/vemorin to /usr/bin/vemorin still
// finds and replaces its entry.
std::string ThunarActionId(const std::string& executablePath)
{
    return "vemorin-integration-" + FileName(executablePath);
}

// The path is quoted for the shell, then its percent signs are doubled, then it is escaped for
// XML, because the reader undoes these in the opposite order. The field code %F is added after the
// doubling and so stays live.
std::string ThunarActionElement(const std::string& executablePath, const std::string& verbName)
{
    return "<action>\n"
           "\t<icon>vemorin</icon>\n"
           "\t<name>" +
           XmlEscaped(verbName) +
           "</name>\n"
           "\t<submenu></submenu>\n"
           "\t<unique-id>" +
           XmlEscaped(ThunarActionId(executablePath)) +
           "</unique-id>\n"
           "\t<command>" +
           XmlEscaped(PercentDoubled(ShellQuoted(executablePath))) +
           " shell %F</command>\n"
           "\t<description>Identify the selected files and folders by their content</description>\n"
           "\t<range></range>\n"
           "\t<patterns>*</patterns>\n"
           "\t<directories/>\n"
           "\t<audio-files/>\n"
           "\t<image-files/>\n"
           "\t<other-files/>\n"
           "\t<text-files/>\n"
           "\t<video-files/>\n"
           "</action>\n";
}

std::string WithoutThunarAction(const std::string& file, const std::string& id)
{
    const std::string idElement = "<unique-id>" + XmlEscaped(id) + "</unique-id>";
    // Only an actions file is edited, as only one is added to (WithThunarAction), and only
    // inside its <actions>: an action closing past the last </actions> is none.
    const std::size_t actionsEnd = std::string_view(file).rfind("</actions>");
    if (actionsEnd == std::string_view::npos)
        return file;
    const std::string_view text = std::string_view(file).substr(0, actionsEnd);
    for (std::size_t from = 0;;) {
        std::size_t start = text.find("<action>", from);
        if (start == std::string::npos)
            return file;
        const std::size_t close = text.find("</action>", start);
        if (close == std::string::npos)
            return file;
        // The action that ends here is the one that opened last: an <action> the user left
        // unclosed before it is none of this one's text.
        start = text.rfind("<action>", close);
        std::size_t end = close + 9;
        // Within this action only: a search to the end of the file for each action would make
        // the edit quadratic in the file's size.
        if (text.substr(start, close - start).find(idElement) == std::string_view::npos) {
            from = end;
            continue;
        }
        // The element's own line goes with it: its indentation and its line break.
        std::size_t lineStart = start;
        while (lineStart > 0 && (file[lineStart - 1] == ' ' || file[lineStart - 1] == '\t'))
            --lineStart;
        if (end < file.size() && file[end] == '\n')
            ++end;
        return file.substr(0, lineStart) + file.substr(end);
    }
}

std::string WithThunarAction(const std::string& file, const std::string& element)
{
    const std::size_t close = file.rfind("</actions>");
    if (close == std::string::npos)
        return std::string();
    std::string before = file.substr(0, close);
    if (!before.empty() && before.back() != '\n')
        before += '\n';
    return before + element + file.substr(close);
}

int AddThunarAction(const std::string& configHome, const std::string& executablePath, const std::string& verbName,
                    IntegrationProblems* problems)
{
    if (configHome.empty())
        return 0;
    const std::string path = UcaPath(configHome);
    std::string file, problem;
    switch (ReadIntegrationFile(path, file, problem)) {
    case FileReadResult::Read: break;
    case FileReadResult::Missing: file = kEmptyFile; break;
    case FileReadResult::Refused:
        // Never replace what could not be read.
        AddProblem(problems, path, problem);
        return 0;
    }
    const std::string edited = WithThunarAction(WithoutThunarAction(file, ThunarActionId(executablePath)),
                                                ThunarActionElement(executablePath, verbName));
    if (edited.empty()) {
        AddProblem(problems, path, "is not a Thunar actions file (it has no </actions>)");
        return 0;
    }
    if (!ReplaceFileContent(path, edited, FileMode(path), problem)) {
        AddProblem(problems, path, problem);
        return 0;
    }
    return 1;
}

int RemoveThunarAction(const std::string& configHome, const std::string& executablePath, IntegrationProblems* problems)
{
    if (configHome.empty())
        return 1;
    const std::string path = UcaPath(configHome);
    std::string file, problem;
    switch (ReadIntegrationFile(path, file, problem)) {
    case FileReadResult::Read: break;
    case FileReadResult::Missing: return 1;
    case FileReadResult::Refused: AddProblem(problems, path, problem); return 0;
    }
    const std::string edited = WithoutThunarAction(file, ThunarActionId(executablePath));
    if (edited == file)
        return 1;
    if (!ReplaceFileContent(path, edited, FileMode(path), problem)) {
        AddProblem(problems, path, problem);
        return 0;
    }
    return 1;
}
