#pragma once
// Writes small, valid PE32 and PE32+ images in memory: a DOS stub, NT headers, a code section
// and a resource section holding a standard three-level tree (type, name, language) built
// from a list of resources. Tests damage the result through GetLayout()'s offsets, or hand
// over a resource section of their own.

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

// A tree key: a number, or a UTF-16 name.
struct PeResId {
    PeResId(int number) : id(static_cast<uint16_t>(number)) { }
    PeResId(const char16_t* text) : name(text) { }
    PeResId(std::u16string text) : name(std::move(text)) { }

    bool IsNamed() const { return !name.empty(); }
    // The order of a directory's entries: names (by their text) before numbers.
    auto operator<=>(const PeResId& other) const
    {
        return std::tuple(!IsNamed(), name, id) <=> std::tuple(!other.IsNamed(), other.name, other.id);
    }
    bool operator==(const PeResId&) const = default;

    uint16_t id = 0;
    std::u16string name;
};

// File offsets of the parts that tests patch.
struct PeLayout {
    uint32_t ntOffset = 0; // e_lfanew: the "PE\0\0" signature
    uint32_t fileHeaderOffset = 0;
    uint32_t optionalHeaderOffset = 0;
    uint32_t dataDirectoryOffset = 0; // entry 0; entry 2 (resources) is 16 bytes further
    uint32_t sectionTableOffset = 0;
    uint32_t sizeOfHeaders = 0;
    uint32_t resourceOffset = 0; // file offset of the resource section, 0 without one
    uint32_t resourceSize = 0;
};

class CPeBuilder {
public:
    enum class Kind { Pe32, Pe32Plus };
    static constexpr uint32_t kCodeRva = 0x1000;
    static constexpr uint32_t kResourceRva = 0x2000;

    explicit CPeBuilder(Kind kind = Kind::Pe32) : kind_(kind) { }

    // An image with a resource of every kind that resource analysis tells apart: an icon group
    // of four icons (1033), a version block (1033), a manifest (1033), the picture PNG/LOGO
    // (1033), the image `dll` as 10/1 (1033; empty: a plain 32-bit DLL) and a text as 10/2 (1031).
    static CPeBuilder WithEveryKindOfResource(Kind kind, std::vector<uint8_t> dll = {});

    CPeBuilder& SetDll(bool dll);
    // Bytes after the data directories that SizeOfOptionalHeader counts, moving the table.
    CPeBuilder& SetOptionalHeaderPadding(uint16_t bytes);
    CPeBuilder& AddResource(PeResId type, PeResId name, uint16_t language, std::vector<uint8_t> bytes);
    // An icon group (type 14) listing `icons` single icons (type 3) numbered from firstIcon.
    CPeBuilder& AddIconGroup(PeResId name, uint16_t language, int icons, uint16_t firstIcon = 1);
    // Uses these bytes as the resource section as they stand; their RVAs start at kResourceRva.
    CPeBuilder& SetRawResourceSection(std::vector<uint8_t> bytes);

    std::vector<uint8_t> Build();
    const PeLayout& GetLayout() const { return layout_; }

    // Contents of the kinds that resource analysis tells apart.
    static std::vector<uint8_t> PngImage();
    static std::vector<uint8_t> IconImage(uint32_t size);
    static std::vector<uint8_t> VersionBlock();
    static std::vector<uint8_t> Manifest();
    static std::vector<uint8_t> Text(std::string_view text);

    static void Put16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value);
    static void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
    static void Put64(std::vector<uint8_t>& bytes, size_t offset, uint64_t value);

private:
    struct Resource {
        PeResId type;
        PeResId name;
        uint16_t language;
        std::vector<uint8_t> bytes;
    };

    std::vector<uint8_t> ResourceSection() const;
    std::vector<uint8_t> Code() const;
    void WriteHeaders(std::vector<uint8_t>& image, uint32_t codeSize, uint32_t resourceSize,
                      uint32_t sizeOfImage) const;
    void WriteOptionalHeader(std::vector<uint8_t>& image, uint32_t resourceSize, uint32_t sizeOfImage) const;
    void WriteSections(std::vector<uint8_t>& image, uint32_t codeSize, uint32_t resourceSize) const;

    Kind kind_;
    bool dll_ = false;
    uint16_t padding_ = 0;
    std::vector<Resource> resources_;
    std::vector<uint8_t> rawResources_;
    bool raw_ = false;
    PeLayout layout_;
};

// Test parameters of the kind print as "Pe32" and "Pe32Plus".
void PrintTo(CPeBuilder::Kind kind, std::ostream* out);
