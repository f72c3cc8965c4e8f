/*
 * Holds an INI file as a list of lines that keep their raw bytes and ending beside the decoded
 * name and value, so untouched lines are saved byte for byte. Load reads the bytes and hands them
 * to Parse, which picks the encoding and splits the lines; FindValue and SetValue work on that
 * list, and Save writes what Serialize joins. Parse also sets encoding_ and newline_, which lines
 * added later follow. RemoveLeftoverTemporaries stands apart and clears files that interrupted
 * saves left in the folder.
 */
#include "settings/IniFile.h"

#include "platform/AtomicFile.h"
#include "support/Text.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

bool IsQuoted(std::string_view text)
{
    return text.size() >= 2 && IsQuote(text.front()) && text.front() == text.back();
}

std::string_view Unquote(std::string_view text)
{
    return IsQuoted(text) ? text.substr(1, text.size() - 2) : text;
}

// Reading trims blanks and one pair of quotes, so a value that would lose either is quoted.
std::string FormatValue(std::string_view value)
{
    // For example, 'a' in single quotes is stored as "'a'", and Unquote takes off just the outer
    // pair. A value with a quote at one end needs no quoting, as IsQuoted does not match it.
    bool needsQuotes = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuoted(value));
    return needsQuotes ? '"' + std::string(value) + '"' : std::string(value);
}

bool IsStorable(std::string_view text)
{
    // The length 3 is given because the set contains a NUL, at which a plain C string would end.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Expects a trimmed key, since the first character decides whether ParseLine sees a header or a
// comment. A '=' would move the split: "a=b" with value c would come back as a with value "b=c".
bool IsStorableKey(std::string_view key)
{
    return !key.empty() && key.find('=') == std::string_view::npos && key[0] != '[' && key[0] != ';';
}

std::string CutAtNul(std::string text)
{
    std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.erase(nul);
    return text;
}

// Stops once it has more than kMaxFileBytes, which a file of exactly that size does not reach. On
// false, the size of bytes tells the caller the case: over the limit, or a read error with its
// errno.
bool ReadAll(int fd, std::string& bytes)
{
    char buffer[65536];
    while (bytes.size() <= CIniFile::kMaxFileBytes) {
        ssize_t count = read(fd, buffer, sizeof buffer);
        if (count == 0)
            return true;
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return false;
}

// New files are never writable by group or others, whatever the umask: the options file is
// used beside the program only while nobody else may change it.
constexpr unsigned kFileMode = 0644;
// A temporary file that is older is no longer being written by a save on another machine
// that shares the folder (whose process this machine cannot see).
constexpr time_t kLeftoverSeconds = 60;

std::string FolderPart(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return path.substr(slash == std::string::npos ? 0 : slash + 1);
}

// Signal 0 sends nothing and merely checks for the process. An error other than ESRCH, such as
// EPERM for another user's process, means that it exists.
bool IsRunning(pid_t process)
{
    return kill(process, 0) == 0 || errno != ESRCH;
}

} // namespace

CIniFile::CIniFile(IniEncoding encoding) : encoding_(encoding)
{ }

CIniFile::LoadResult CIniFile::Load(const std::string& path)
{
    // Non-blocking, so that a FIFO put in the file's place cannot hang the open; and a link
    // there is not followed.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? LoadResult::Missing : LoadResult::Failed;
    struct stat info { };
    std::string bytes;
    int error = 0;
    // Checks the open descriptor and not the path, so the file examined is the one read. ReadAll
    // applies the size limit again because the file may grow after fstat.
    if (fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    else if (static_cast<std::size_t>(info.st_size) > kMaxFileBytes)
        error = EFBIG;
    else if (!ReadAll(fd, bytes))
        error = bytes.size() > kMaxFileBytes ? EFBIG : errno;
    close(fd);
    if (error != 0) {
        // close may change errno, so the cause was kept in error and is put back here.
        errno = error;
        return LoadResult::Failed;
    }
    Parse(bytes);
    return LoadResult::Loaded;
}

bool CIniFile::Save(const std::string& path) const
{
    // A link in the file's place is refused, not followed: it could lead to somebody else's file.
    const auto options = platform::AtomicFileOptions::LikeReplaced(kFileMode, platform::AtomicLinks::Refuse);
    const int error = platform::CAtomicFile::Replace(path, Serialize(), options);
    if (error != 0)
        errno = error;
    return error == 0;
}

void CIniFile::RemoveLeftoverTemporaries(const std::string& path)
{
    const std::string folder = FolderPart(path), base = NamePart(path);
    if (base.empty())
        return;
    DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr)
        return;
    const time_t old = time(nullptr) - kLeftoverSeconds;
    for (const dirent* entry; (entry = readdir(listing)) != nullptr;) {
        pid_t process = 0;
        struct stat info { };
        if (!platform::CAtomicFile::IsTemporaryName(entry->d_name, base, process) ||
            fstatat(dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // The owner test leaves other users' files alone. The age limit is exact: at time 1000, a
        // file changed at 939 may go and one changed at 940 stays.
        if (S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_mtime < old && !IsRunning(process))
            unlinkat(dirfd(listing), entry->d_name, 0);
    }
    closedir(listing);
}

void CIniFile::Parse(std::string_view bytes)
{
    lines_.clear();
    // Stays in use for added lines when the file has no line ending; otherwise the first ending
    // found replaces it.
    newline_ = "\r\n";
    encoding_ = DetectIniEncoding(bytes);
    bytes.remove_prefix(IniByteOrderMark(encoding_).size());
    const std::size_t unit = IniCodeUnitSize(encoding_);
    auto at = [&](std::size_t pos) { return IniCodeUnit(encoding_, bytes, pos); };
    bool newlineSeen = false;
    std::size_t start = 0;
    // Steps by whole code units, so a 0x0A byte that is half of a UTF-16 character is not taken
    // for a line end.
    for (std::size_t i = 0; i + unit <= bytes.size();) {
        unsigned c = at(i);
        if (c != '\n' && c != '\r') {
            i += unit;
            continue;
        }
        // CR LF is one ending, and a lone CR or LF also ends a line. In UTF-8, "a\r\nb" gives "a"
        // with a two-byte ending, then "b" with none after the loop.
        std::size_t eolLength = unit;
        if (c == '\r' && i + 2 * unit <= bytes.size() && at(i + unit) == '\n')
            eolLength += unit;
        AddLine(bytes.substr(start, i - start), bytes.substr(i, eolLength));
        if (!newlineSeen)
            newline_ = Decode(lines_.back().eol);
        newlineSeen = true;
        i += eolLength;
        start = i;
    }
    // Also keeps the odd last byte of a damaged UTF-16 file.
    if (start < bytes.size())
        AddLine(bytes.substr(start), {});
}

std::string CIniFile::Serialize() const
{
    std::string bytes(IniByteOrderMark(encoding_));
    for (const Line& line : lines_)
        bytes += line.raw + line.eol;
    return bytes;
}

// The first match wins, and sections of the same name are searched as one. The pointer leads into
// lines_, so a later Load or SetValue may invalidate it. An empty value gives a pointer to an
// empty string, not null.
const std::string* CIniFile::FindValue(std::string_view section, std::string_view key) const
{
    section = Trim(section);
    key = Trim(key);
    bool inSection = false;
    for (const Line& line : lines_) {
        if (line.kind == LineKind::Section)
            inSection = text::EqualsNoCase(line.name, section);
        else if (inSection && line.kind == LineKind::Key && text::EqualsNoCase(line.name, key))
            return &line.value;
    }
    return nullptr;
}

std::vector<std::string> CIniFile::SectionNames() const
{
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        if (line.kind != LineKind::Section)
            continue;
        bool known = false;
        for (const std::string& name : names)
            known = known || text::EqualsNoCase(name, line.name);
        if (!known)
            names.push_back(line.name);
    }
    return names;
}

bool CIniFile::SetValue(std::string_view section, std::string_view key, std::string_view value)
{
    section = Trim(section);
    key = Trim(key);
    if (!IsStorable(section) || !IsStorable(key) || !IsStorable(value) || !IsStorableKey(key))
        return false;
    std::string keyLine = std::string(key) + '=' + FormatValue(value);
    std::size_t firstHeader = lines_.size();
    bool inSection = false;
    // Looks through repeated sections to the end before adding anything, so the key changed is the
    // one FindValue returns.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        if (line.kind == LineKind::Section) {
            inSection = text::EqualsNoCase(line.name, section);
            if (inSection && firstHeader == lines_.size())
                firstHeader = i;
        } else if (inSection && line.kind == LineKind::Key && text::EqualsNoCase(line.name, key)) {
            // An equal value leaves the line's spacing and quotes as they were.
            if (line.value == value)
                return true;
            Line replacement = MakeLine(keyLine);
            replacement.eol = line.eol;
            line = std::move(replacement);
            return true;
        }
    }
    if (firstHeader < lines_.size()) {
        InsertLine(SectionInsertPoint(firstHeader), keyLine);
    } else {
        InsertLine(lines_.size(), '[' + std::string(section) + ']');
        InsertLine(lines_.size(), keyLine);
    }
    return true;
}

void CIniFile::AddLine(std::string_view raw, std::string_view eol)
{
    Line line;
    line.raw = raw;
    line.eol = eol;
    ParseLine(line);
    lines_.push_back(std::move(line));
}

void CIniFile::ParseLine(Line& line) const
{
    std::string decoded = Decode(line.raw);
    std::string_view text = Trim(decoded);
    line.kind = LineKind::Other;
    line.blank = text.empty();
    if (text.empty() || text[0] == ';')
        return;
    if (text[0] == '[') {
        // The last ']' closes the header, so "[a]b]" names "a]b", and text after it is ignored.
        std::size_t close = text.rfind(']');
        if (close == std::string_view::npos)
            return;
        line.kind = LineKind::Section;
        line.name = Trim(text.substr(1, close - 1));
        return;
    }
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || Trim(text.substr(0, equals)).empty())
        return;
    line.kind = LineKind::Key;
    line.name = Trim(text.substr(0, equals));
    // Trims before unquoting, so blanks inside the quotes survive.
    line.value = Unquote(Trim(text.substr(equals + 1)));
}

// Names and values end at a NUL, whatever bytes the line held.
std::string CIniFile::Decode(std::string_view raw) const
{
    return CutAtNul(DecodeIniText(encoding_, raw));
}

std::string CIniFile::Encode(std::string_view text) const
{
    return EncodeIniText(encoding_, text);
}

// Parses the encoded text as if it came from a file, so name and value match what a reload would
// give. The ending stays empty for the caller to fill in.
CIniFile::Line CIniFile::MakeLine(const std::string& text) const
{
    Line line;
    line.raw = Encode(text);
    ParseLine(line);
    return line;
}

void CIniFile::InsertLine(std::size_t index, const std::string& text)
{
    // Just the last line can lack an ending; without one, the new text would run on in the same
    // line.
    if (index > 0 && lines_[index - 1].eol.empty()) {
        Line& last = lines_[index - 1];
        // Only a damaged last line can hold half a UTF-16 unit; completing it keeps every line
        // after it aligned.
        if (last.raw.size() % IniCodeUnitSize(encoding_) != 0)
            last.raw.push_back('\0');
        last.eol = Encode(newline_);
    }
    Line line = MakeLine(text);
    line.eol = Encode(newline_);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

// After the section's last line that is not blank, so that blank lines keep separating it from
// the next section.
std::size_t CIniFile::SectionInsertPoint(std::size_t header) const
{
    // Right after the header for a section with no lines. For "[A]", "x=1", "", "[B]" and header 0
    // the result is 2, between x=1 and the blank line.
    std::size_t insertAt = header + 1;
    for (std::size_t i = header + 1; i < lines_.size() && lines_[i].kind != LineKind::Section; ++i)
        if (!lines_[i].blank)
            insertAt = i + 1;
    return insertAt;
}
