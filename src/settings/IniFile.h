#pragma once
// One INI file in memory, with the profile semantics the settings store relies on: "[section]"
// headers and "key=value" lines, names matched ignoring case, and a write that changes one line
// (or adds one) and keeps every other line byte for byte, whatever it holds.
//
// The file is read in the encoding it comes in (settings/IniEncoding.h) and written back in it;
// a new file is UTF-16LE with its byte-order mark. Lines that are added end like the file's first
// line, and with "\r\n" in a file that has none yet, as Windows writes INI files.

#include "settings/IniEncoding.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CIniFile {
public:
    enum class LoadResult { Loaded, Missing, Failed };

    // Larger files are refused rather than read in part, so that a write never drops their end.
    static constexpr std::size_t kMaxFileBytes = 16u << 20;

    explicit CIniFile(IniEncoding encoding = IniEncoding::Utf16LeBom);

    // A link in the file's place is not followed: it loads as Failed. Failed leaves the cause in
    // errno (EISDIR for a folder, EFBIG for a file over kMaxFileBytes).
    LoadResult Load(const std::string& path);
    // Replaces the file as a whole (a temporary file beside it, renamed over it), so that a crash
    // leaves either the old or the new content. A read-only file, and a link in the file's
    // place, are not replaced. False with the cause in errno.
    bool Save(const std::string& path) const;
    // Removes the temporary files that saves of path left behind when they were killed: regular
    // files of the user, of the saves' own names, older than a minute, whose process has ended.
    static void RemoveLeftoverTemporaries(const std::string& path);

    void Parse(std::string_view bytes);
    std::string Serialize() const;

    // The value of the first such key of a section of that name; null when there is none.
    const std::string* FindValue(std::string_view section, std::string_view key) const;
    // Every section name once, in file order.
    std::vector<std::string> SectionNames() const;
    // Replaces the value, adds the key at the end of its section, or adds the section at the end;
    // a key that already holds the value keeps its line as it is. Refuses names and values that
    // would not read back as written (line breaks, NUL, "=" in the key): they could otherwise add
    // lines or keys to the file.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);

    IniEncoding GetEncoding() const { return encoding_; }

private:
    enum class LineKind { Other, Section, Key };
    struct Line {
        std::string raw; // content as in the file, without its line break
        std::string eol; // the line break as in the file; empty for a last line without one
        LineKind kind = LineKind::Other;
        bool blank = true;
        std::string name;
        std::string value;
    };

    void AddLine(std::string_view raw, std::string_view eol);
    void ParseLine(Line& line) const;
    std::string Decode(std::string_view raw) const;
    std::string Encode(std::string_view text) const;
    Line MakeLine(const std::string& text) const;
    void InsertLine(std::size_t index, const std::string& text);
    std::size_t SectionInsertPoint(std::size_t header) const;

    IniEncoding encoding_;
    std::string newline_ = "\r\n";
    std::vector<Line> lines_;
};
