#pragma once
// The summary of one image's resources: a counter per standard kind (icons, dialogs, version
// blocks...), and what the magic library made of the resources that carry arbitrary data,
// counted by MIME type or, without one, by description. It becomes the " PE Resource" rows.

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class ResourceCategory : int {
    Menu,
    Dialog,
    StringTable,
    Font,
    Accelerator,
    MessageTable,
    Cursor,
    Icon,
    Version,
    DlgInclude,
    PlugPlay,
    Vxd,
    AnimatedCursor,
    AnimatedIcon,
    Html,
    Manifest,
    Ribbon,
    Registry,
    Mui,
    TypeLib,
    Image,
    WindowsExecutable,
    Audio,
    Video,
    Unknown,
};
inline constexpr size_t kResourceCategoryCount = static_cast<size_t>(ResourceCategory::Unknown) + 1;
// A set of categories, indexed by their value.
using ResourceCategorySet = std::bitset<kResourceCategoryCount>;
constexpr size_t IndexOf(ResourceCategory category)
{
    return static_cast<size_t>(category);
}

// How a root entry of the resource tree is treated.
struct ResourceTypeRole {
    enum Kind { Skipped, Counted, Content } kind = Content;
    ResourceCategory category = ResourceCategory::Unknown; // for Counted
};
ResourceTypeRole RoleOfResourceType(uint32_t id);
ResourceTypeRole RoleOfResourceType(const std::string& name);

struct ResourceReportRow {
    std::string description;
    std::string mimeType;
    bool isMatch = true; // the "Unknown" row is a no-match row
};

class CResourceTally {
public:
    void Clear();
    void Add(ResourceCategory category, uint64_t count = 1);
    // A match of a content resource, by its MIME type first and its description second.
    void Classify(const char* mimeType, const char* description);
    uint64_t Count(ResourceCategory category) const { return counters_[static_cast<size_t>(category)]; }
    // The rows in their fixed order; the hidden categories are left out.
    std::vector<ResourceReportRow> Rows(const ResourceCategorySet& hidden) const;

private:
    struct NameCount {
        std::string name;
        uint32_t count;
    };
    static void Bump(std::vector<NameCount>& list, const std::string& name);

    std::array<uint64_t, kResourceCategoryCount> counters_{};
    std::vector<NameCount> types_;
    std::vector<NameCount> descriptions_;
};
