#include "settings/IniSettings.h"

#include "fs/PathUtils.h"
#include "support/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int CopyBounded(std::string_view text, char* buffer, std::size_t count)
{
    if (buffer == nullptr || count == 0)
        return 0;
    // One byte is kept back for the NUL. Text that had to be cut still returns 1, so the result
    // does not tell the caller about it.
    std::string_view cut = text::CutToBytes(text, count - 1);
    std::memcpy(buffer, cut.data(), cut.size());
    buffer[cut.size()] = '\0';
    return 1;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Wraps around at 32 bits, as Windows reads INI integers, so that the unsigned text of a
// negative value reads back as that value.
int ParseLeadingInt(std::string_view text)
{
    bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    // Unsigned arithmetic makes the wrap well defined: "4294967295" and "-1" both end as -1, and
    // "4294967296" as 0. Parsing stops at the first character that is no digit, so "12abc" gives
    // 12 and "abc" gives 0.
    uint32_t value = 0;
    for (std::size_t i = 0; i < text.size() && IsDigit(text[i]); ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    if (negative)
        value = 0u - value;
    return static_cast<int>(value);
}

std::optional<uint64_t> ParseLeadingUInt64(std::string_view text)
{
    while (!text.empty() && (text[0] == ' ' || text[0] == '\t'))
        text.remove_prefix(1);
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    // A minus sign is not accepted here, so "-5" gives no number instead of a huge wrapped one.
    if (text.empty() || !IsDigit(text[0]))
        return std::nullopt;
    uint64_t value = 0;
    for (std::size_t i = 0; i < text.size() && IsDigit(text[i]); ++i) {
        auto digit = static_cast<uint64_t>(text[i] - '0');
        // Tests before multiplying, since the product itself could wrap. With value
        // 1844674407370955161 a next digit 5 just fits the maximum 18446744073709551615, while a 6
        // lowers the limit to 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// A pair is a hexadecimal number of at most two digits: "0Z" still gives 0.
bool ParseHexPair(char first, char second, uint8_t& out)
{
    int high = text::HexDigitValue(first);
    if (high < 0)
        return false;
    // Only a bad first digit ends the conversion in ReadBinary. A bad second one still yields a
    // byte, so "7Z" stores 7 and the loop goes on with the next pair.
    int low = text::HexDigitValue(second);
    out = static_cast<uint8_t>(low < 0 ? high : high * 16 + low);
    return true;
}

} // namespace

int CSettingsSection::SetSectionName(std::string_view name)
{
    if (text::CountCharacters(name) > kMaxSectionName)
        return 0;
    sectionName_ = name;
    return 1;
}

const std::string& CSettingsSection::GetSectionName() const
{
    return sectionName_;
}

int CSettingsSection::CopySectionName(char* buffer, std::size_t count) const
{
    return CopyBounded(sectionName_, buffer, count);
}

CIniSettings::CIniSettings(std::string_view filePath, bool createIfMissing)
{
    // Cutting a long path would name another file, so such a path names none.
    bool usable = !filePath.empty() && filePath.size() < kPathBufferSize &&
                  filePath.find('\0') == std::string_view::npos;
    if (usable)
        filePath_ = filePath;
    else
        pathError_ = filePath.size() >= kPathBufferSize ? ENAMETOOLONG : EINVAL;
    if (createIfMissing)
        CreateIfMissing();
}

bool CIniSettings::FileStamp::operator==(const FileStamp& other) const
{
    auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    // An unknown stamp equals nothing, not even another unknown one, which forces a new read. Two
    // stamps of a missing file are equal, so the empty content stays in use until the file
    // appears.
    if (!known || !other.known || exists != other.exists)
        return false;
    return !exists || (device == other.device && inode == other.inode && size == other.size &&
                       same(modified, other.modified) && same(changed, other.changed));
}

CIniSettings::FileStamp CIniSettings::StampOf(const std::string& path)
{
    FileStamp stamp;
    struct stat info { };
    if (stat(path.c_str(), &info) != 0) {
        // Only these two errors prove that there is no file. After any other, such as a denied
        // folder, the stamp stays unknown and the result is not relied on at the next call.
        stamp.known = errno == ENOENT || errno == ENOTDIR;
        return stamp;
    }
    stamp.known = stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modified = info.st_mtim;
    stamp.changed = info.st_ctim;
    return stamp;
}

CIniFile* CIniSettings::Current() const
{
    if (filePath_.empty()) {
        errno = pathError_;
        return nullptr;
    }
    // Held writes are newer than the file.
    if (pending_)
        return &*content_;
    // Taken before the read: a change during the read shows at the next call.
    FileStamp now = StampOf(filePath_);
    if (content_ && now == stamp_)
        return &*content_;
    content_.emplace();
    stamp_ = now;
    if (content_->Load(filePath_) != CIniFile::LoadResult::Failed)
        return &*content_;
    content_.reset();
    stamp_ = FileStamp{};
    return nullptr;
}

int CIniSettings::Flush()
{
    if (!pending_)
        return 1;
    pending_ = false;
    if (content_->Save(filePath_)) {
        stamp_ = StampOf(filePath_);
        return 1;
    }
    lastError_ = errno;
    content_.reset();
    stamp_ = FileStamp{};
    return 0;
}

void CIniSettings::BeginWrites()
{
    // A plain flag, not a counter: calls do not nest, and the first CommitWrites ends the hold.
    holding_ = true;
}

int CIniSettings::CommitWrites()
{
    holding_ = false;
    return Flush();
}

int CIniSettings::LastError() const
{
    return lastError_;
}

void CIniSettings::CreateIfMissing() const
{
    struct stat info { };
    // lstat sees a link itself, so even a link that leads nowhere counts as present and nothing is
    // created through it.
    if (filePath_.empty() || lstat(filePath_.c_str(), &info) == 0 || errno != ENOENT)
        return;
    CreateFileDirectory(filePath_);
    // Never writable by group or others, whatever the umask (see IniFile.cpp).
    int fd = open(filePath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // O_EXCL also makes the open fail when another process created the file after the lstat; its
    // content is then left alone.
    if (fd < 0)
        return;
    bool written = write(fd, "\xFF\xFE", 2) == 2;
    // An empty file would be taken for UTF-8 text; better none at all.
    if (close(fd) != 0 || !written)
        unlink(filePath_.c_str());
}

const std::string& CIniSettings::GetFilePath() const
{
    return filePath_;
}

int CIniSettings::CopyFilePath(char* buffer, std::size_t count) const
{
    return CopyBounded(filePath_, buffer, count);
}

int CIniSettings::EnumSectionNames(SectionNameCallback callback, void* userData) const
{
    const CIniFile* file = callback ? Current() : nullptr;
    if (file == nullptr)
        return 0;
    // SectionNames returns a list of its own, so a callback may use the store, and so replace
    // content_, without disturbing the walk. Stopping early still counts as success.
    for (const std::string& name : file->SectionNames())
        if (!callback(name, userData))
            break;
    return 1;
}

int CIniSettings::ReadUInt64(std::string_view key, uint64_t defaultValue, uint64_t& out) const
{
    // The default goes in as text, so a missing key parses back to it and succeeds. The size of
    // 128 lets at most 125 characters through; a longer value gives the default with 0.
    std::string defaultText = std::to_string(defaultValue);
    std::string value;
    std::optional<uint64_t> parsed;
    if (ReadString(key, defaultText, value, 128))
        parsed = ParseLeadingUInt64(value);
    out = parsed.value_or(defaultValue);
    return parsed.has_value();
}

int CIniSettings::ReadInt(std::string_view key, int defaultValue, int& out) const
{
    return ReadSectionInt(GetSectionName(), key, defaultValue, out);
}

int CIniSettings::ReadString(std::string_view key, std::string_view defaultValue, std::string& out,
                             std::size_t size) const
{
    return ReadSectionString(GetSectionName(), key, defaultValue, out, size);
}

int CIniSettings::ReadBinary(std::string_view key, uint8_t* bytes, std::size_t capacity, std::size_t& count) const
{
    count = 0;
    // Keeps 2 * capacity + 3 below from overflowing.
    if (bytes == nullptr || capacity > (SIZE_MAX - 3) / 2)
        return 0;
    std::string value;
    // The 3 makes up for the margin in ReadSectionString: with capacity 4 the size is 11, so 8
    // digits pass (8 + 2 < 11) and 9 do not.
    if (!ReadString(key, "", value, 2 * capacity + 3))
        return 0;
    // An odd last digit is ignored: "ABC" gives the one byte AB.
    std::size_t pairs = std::min(capacity, value.size() / 2);
    while (count < pairs && ParseHexPair(value[2 * count], value[2 * count + 1], bytes[count]))
        ++count;
    return 1;
}

int CIniSettings::ReadSectionInt(std::string_view section, std::string_view key, int defaultValue, int& out) const
{
    const CIniFile* file = Current();
    const std::string* value = file ? file->FindValue(section, key) : nullptr;
    out = value && !value->empty() ? ParseLeadingInt(*value) : defaultValue;
    return 1;
}

int CIniSettings::ReadSectionString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    std::string& out, std::size_t size) const
{
    const CIniFile* file = Current();
    const std::string* value = file ? file->FindValue(section, key) : nullptr;
    if (size == 0) {
        out.clear();
        return 0;
    }
    out = text::CutToCharacters(value ? std::string_view(*value) : defaultValue, size - 1);
    // With size 512, 509 characters succeed and 510 return 0, although out then still holds all
    // 510. The same test applies to the default.
    return text::CountCharacters(out) + 2 < size;
}

int CIniSettings::WriteUInt64(std::string_view key, uint64_t value)
{
    return WriteString(key, std::to_string(value));
}

int CIniSettings::WriteInt(std::string_view key, int value)
{
    return WriteSectionInt(GetSectionName(), key, value);
}

int CIniSettings::WriteString(std::string_view key, std::string_view value)
{
    return WriteSectionString(GetSectionName(), key, value);
}

int CIniSettings::WriteBinary(std::string_view key, const uint8_t* bytes, std::size_t length)
{
    // Null is allowed with length 0, which writes an empty value.
    if (bytes == nullptr && length > 0)
        return 0;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * length);
    for (std::size_t i = 0; i < length; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return WriteString(key, text);
}

int CIniSettings::WriteSectionInt(std::string_view section, std::string_view key, int value)
{
    return WriteSectionString(section, key, std::to_string(static_cast<uint32_t>(value)));
}

int CIniSettings::WriteSectionString(std::string_view section, std::string_view key, std::string_view value)
{
    // A file that exists but cannot be read is left alone: rewriting it would lose its content.
    CIniFile* file = Current();
    if (file == nullptr) {
        lastError_ = errno;
        return 0;
    }
    if (!file->SetValue(section, key, value)) {
        lastError_ = EINVAL;
        return 0;
    }
    pending_ = true;
    return holding_ ? 1 : Flush();
}
