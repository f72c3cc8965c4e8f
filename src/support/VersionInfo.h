#pragma once
// The program's version information. Executables here carry no version resource, so the data is
// compiled into the binary from the build's project version and settings, and Load answers for
// the running executable only.

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;

// The fixed part of a version block, in the platform's traditional layout.
struct FixedFileInfo {
    uint32_t signature = 0;
    uint32_t structureVersion = 0;
    uint32_t fileVersionMS = 0;
    uint32_t fileVersionLS = 0;
    uint32_t productVersionMS = 0;
    uint32_t productVersionLS = 0;
    uint32_t fileFlagsMask = 0;
    uint32_t fileFlags = 0;
    uint32_t fileOS = 0;
    uint32_t fileType = 0;
    uint32_t fileSubtype = 0;
    uint32_t fileDateMS = 0;
    uint32_t fileDateLS = 0;
};

class CVersionInfo {
public:
    enum StringIndex {
        CompanyName,
        FileDescription,
        FileVersion,
        InternalName,
        LegalCopyright,
        OriginalFilename,
        ProductName,
        ProductVersion,
        StringCount
    };

    // 1 when path is the running executable (under any name or link) and its data was taken.
    int Load(const std::string& path);
    // One value by its name ("ProductVersion"), at most 260 characters; 0 when unknown.
    int QueryString(const std::string& name, std::string& out) const;

    uint16_t language = 0;
    uint16_t codePage = 0;
    FixedFileInfo fixedInfo;
    std::string strings[StringCount];

private:
    bool loaded_ = false;
};

// The first three parts of a version text: "1.2.3.0" and "1, 2, 3, 0" both give "1.2.3". 1 when
// three parts were taken and fit outSize characters with a terminator; out is written either way.
int ShortVersion(const std::string& versionText, std::string& out, size_t outSize);
