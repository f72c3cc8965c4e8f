#pragma once
// A typed settings store over one INI file: strings, 32-bit and unsigned 64-bit integers and
// binary blobs (as hexadecimal text) in named sections. The store holds no handle. It keeps the
// file's content from one call to the next and reads the file again only when the file changed
// (another identity, size or time), so that reading many keys reads a large file once. Every
// write has replaced the file when it returns, unless writes are held (BeginWrites).
//
// The interfaces are split so that code can be handed only the reading or only the writing side;
// both share the one current section through the virtual base CSettingsSection. Lengths given
// as "size" count characters (code points) including a place for a terminator, so a size of 512
// holds 511 characters.

#include "settings/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// Returns non-zero to go on with the next name.
using SectionNameCallback = int (*)(const std::string& sectionName, void* userData);

class CSettingsFile {
public:
    virtual const std::string& GetFilePath() const = 0;
    // Copies at most count - 1 bytes, never half a character, and a NUL. 0 when count is 0.
    virtual int CopyFilePath(char* buffer, std::size_t count) const = 0;
    // Calls back once per section name in file order until the callback returns 0.
    virtual int EnumSectionNames(SectionNameCallback callback, void* userData) const = 0;

protected:
    // Owned and destroyed only as the store it is part of.
    ~CSettingsFile() = default;
};

class CSettingsSection {
public:
    static constexpr std::size_t kMaxSectionName = 259;

    virtual ~CSettingsSection() = default;
    // 0 and no change for a name of more than kMaxSectionName characters.
    virtual int SetSectionName(std::string_view name);
    virtual const std::string& GetSectionName() const;
    virtual int CopySectionName(char* buffer, std::size_t count) const;

private:
    std::string sectionName_ = "Default";
};

class CSettingsReader : public virtual CSettingsSection {
public:
    ~CSettingsReader() override = default;
    virtual int ReadUInt64(std::string_view key, uint64_t defaultValue, uint64_t& out) const = 0;
    virtual int ReadInt(std::string_view key, int defaultValue, int& out) const = 0;
    virtual int ReadString(std::string_view key, std::string_view defaultValue, std::string& out,
                           std::size_t size) const = 0;
    virtual int ReadBinary(std::string_view key, uint8_t* bytes, std::size_t capacity, std::size_t& count) const = 0;
    virtual int ReadSectionInt(std::string_view section, std::string_view key, int defaultValue, int& out) const = 0;
    virtual int ReadSectionString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                  std::string& out, std::size_t size) const = 0;
};

class CSettingsWriter : public virtual CSettingsSection {
public:
    ~CSettingsWriter() override = default;
    virtual int WriteUInt64(std::string_view key, uint64_t value) = 0;
    virtual int WriteInt(std::string_view key, int value) = 0;
    virtual int WriteString(std::string_view key, std::string_view value) = 0;
    virtual int WriteBinary(std::string_view key, const uint8_t* bytes, std::size_t length) = 0;
    virtual int WriteSectionInt(std::string_view section, std::string_view key, int value) = 0;
    virtual int WriteSectionString(std::string_view section, std::string_view key, std::string_view value) = 0;
};

class CIniSettings : public CSettingsFile,
                     public virtual CSettingsSection,
                     public virtual CSettingsReader,
                     public virtual CSettingsWriter {
public:
    // Creates the file (and its folders) when it is missing and createIfMissing is set: a new
    // file holds only the UTF-16LE byte-order mark FF FE. Failures are silent: reads then give
    // defaults and writes fail. A path of PATH_MAX bytes or more names no file, and the store
    // stays without one.
    explicit CIniSettings(std::string_view filePath, bool createIfMissing = true);
    // Writes still held are dropped: only CommitWrites writes them.
    ~CIniSettings() override = default;

    // From here on writes change only the store's copy of the file, which reads see, until
    // CommitWrites replaces the file with it once: saving many keys then reads and writes the
    // file once instead of once per key, and the file holds all of them or none.
    void BeginWrites();
    // 1 when the held writes are in the file (or there were none). On failure they are dropped,
    // and reads see the file as it is.
    int CommitWrites();
    // Why the latest write or CommitWrites that failed did so, as an errno value (ENAMETOOLONG
    // for a path that names no file, EINVAL for a name or value the file cannot hold); 0 while
    // none has failed.
    int LastError() const;

    const std::string& GetFilePath() const override;
    int CopyFilePath(char* buffer, std::size_t count) const override;
    int EnumSectionNames(SectionNameCallback callback, void* userData) const override;

    // A missing key gives the default with success; text that is no unsigned decimal number
    // gives the default with 0.
    int ReadUInt64(std::string_view key, uint64_t defaultValue, uint64_t& out) const override;
    int ReadInt(std::string_view key, int defaultValue, int& out) const override;
    int ReadString(std::string_view key, std::string_view defaultValue, std::string& out,
                   std::size_t size) const override;
    // Reads up to capacity bytes from pairs of hexadecimal digits; count is the number of bytes
    // converted before the first pair that is not hexadecimal. 0 when the text is longer than
    // 2 * capacity characters.
    int ReadBinary(std::string_view key, uint8_t* bytes, std::size_t capacity, std::size_t& count) const override;
    // The decimal number at the start of the value (32-bit, so "4294967295" reads as -1); the
    // default for a missing or empty value. Always succeeds.
    int ReadSectionInt(std::string_view section, std::string_view key, int defaultValue, int& out) const override;
    // out = the value (or default) cut to size - 1 characters. Succeeds only when fewer than
    // size - 2 characters were copied: a value of size - 2 or more counts as one that did not fit.
    int ReadSectionString(std::string_view section, std::string_view key, std::string_view defaultValue,
                          std::string& out, std::size_t size) const override;

    int WriteUInt64(std::string_view key, uint64_t value) override;
    int WriteInt(std::string_view key, int value) override;
    int WriteString(std::string_view key, std::string_view value) override;
    int WriteBinary(std::string_view key, const uint8_t* bytes, std::size_t length) override;
    // Written as unsigned decimal: -1 is stored as 4294967295.
    int WriteSectionInt(std::string_view section, std::string_view key, int value) override;
    int WriteSectionString(std::string_view section, std::string_view key, std::string_view value) override;

private:
    struct FileStamp {
        bool known = false;
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const FileStamp& other) const;
    };

    static FileStamp StampOf(const std::string& path);
    void CreateIfMissing() const;
    // The file's content, read again when the file changed; null when it cannot be read.
    CIniFile* Current() const;
    int Flush();

    std::string filePath_;
    int pathError_ = 0; // why filePath_ is empty
    int lastError_ = 0;
    mutable std::optional<CIniFile> content_;
    mutable FileStamp stamp_;
    bool holding_ = false;
    bool pending_ = false;
};
