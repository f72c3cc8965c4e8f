/*
 * Sorts the resources of an image into counts and turns them into report rows. RoleOfResourceType
 * first decides from a type's number or name whether it is skipped, counted under a fixed
 * category, or has to be judged by its content. Fixed categories go to Add, while identified
 * content goes to Classify, which picks a category or counts the MIME type or description under
 * its own name. Rows then reads the three stores without changing them.
 */
#include "engine/ResourceTally.h"

#include <strings.h>

#include <cstdio>

namespace {

// The summary label of each category, in category order.
constexpr std::array<const char*, kResourceCategoryCount> kCategoryLabels{{
    "Menu",
    "Dialog",
    "String Table",
    "Font",
    "Accelerator Table",
    "Message Table",
    "Cursor",
    "Icon",
    "Version",
    "Dlg Include",
    "PlugPlay",
    "Vxd",
    "Animated Cursor",
    "Animated Icon",
    "Html",
    "Manifest",
    "Ribbon",
    "Windows Registry",
    "Multilingual User Interface (MUI)",
    "OLE Type Library (TYPELIB)",
    "Image",
    "Windows Executable Binary",
    "Audio",
    "Video",
    "Unknown",
}};

bool StartsWithNoCase(const char* text, const char* prefix)
{
    return strncasecmp(text, prefix, std::char_traits<char>::length(prefix)) == 0;
}

std::string WithCount(const std::string& label, uint64_t count)
{
    char suffix[32];
    // Only the low 32 bits are printed, so the suffix takes at most 13 characters and fits the
    // buffer.
    std::snprintf(suffix, sizeof suffix, " * %u", static_cast<unsigned>(count & 0xFFFFFFFFu));
    return label + suffix;
}

} // namespace

ResourceTypeRole RoleOfResourceType(uint32_t id)
{
    using C = ResourceCategory;
    switch (id) {
    // In the Windows numbering 1 and 3 are single cursor and icon images. Their groups, 12 and 14,
    // are counted instead, so an icon stored in several sizes counts once.
    case 1:
    case 3:
    case 7: return {ResourceTypeRole::Skipped};
    case 2: return {ResourceTypeRole::Counted, C::Image};
    case 4: return {ResourceTypeRole::Counted, C::Menu};
    case 5: return {ResourceTypeRole::Counted, C::Dialog};
    case 6: return {ResourceTypeRole::Counted, C::StringTable};
    case 8: return {ResourceTypeRole::Counted, C::Font};
    case 9: return {ResourceTypeRole::Counted, C::Accelerator};
    case 11: return {ResourceTypeRole::Counted, C::MessageTable};
    case 12: return {ResourceTypeRole::Counted, C::Cursor};
    case 14: return {ResourceTypeRole::Counted, C::Icon};
    case 16: return {ResourceTypeRole::Counted, C::Version};
    case 17: return {ResourceTypeRole::Counted, C::DlgInclude};
    case 19: return {ResourceTypeRole::Counted, C::PlugPlay};
    case 20: return {ResourceTypeRole::Counted, C::Vxd};
    case 21: return {ResourceTypeRole::Counted, C::AnimatedCursor};
    case 22: return {ResourceTypeRole::Counted, C::AnimatedIcon};
    case 23: return {ResourceTypeRole::Counted, C::Html};
    case 24: return {ResourceTypeRole::Counted, C::Manifest};
    case 28: return {ResourceTypeRole::Counted, C::Ribbon};
    // Numbers without a fixed category, 10 among them, are judged by what the data holds.
    default: return {ResourceTypeRole::Content};
    }
}

ResourceTypeRole RoleOfResourceType(const std::string& stored)
{
    // Type names are compared as resource compilers write them, sometimes within quotes.
    std::string name = stored.substr(0, 255);
    // Each quote is removed by itself, and the emptiness is tested again because a name of a
    // single quote is already empty after the first step.
    if (!name.empty() && name.back() == '"')
        name.pop_back();
    if (!name.empty() && name.front() == '"')
        name.erase(0, 1);
    // The whole name must match, in either case: "png" is an image, while "PNG2" is judged by its
    // content.
    for (const char* image : {"PNG", "JPEG", "JPG", "DIB", "GIF", "IMG", "IMAGE", "TIF", "TIFF"})
        if (strcasecmp(name.c_str(), image) == 0)
            return {ResourceTypeRole::Counted, ResourceCategory::Image};
    if (strcasecmp(name.c_str(), "REGISTRY") == 0)
        return {ResourceTypeRole::Counted, ResourceCategory::Registry};
    if (strcasecmp(name.c_str(), "TYPELIB") == 0)
        return {ResourceTypeRole::Counted, ResourceCategory::TypeLib};
    if (strcasecmp(name.c_str(), "MUI") == 0)
        return {ResourceTypeRole::Counted, ResourceCategory::Mui};
    return {ResourceTypeRole::Content};
}

void CResourceTally::Clear()
{
    counters_.fill(0);
    types_.clear();
    descriptions_.clear();
}

void CResourceTally::Add(ResourceCategory category, uint64_t count)
{
    counters_[static_cast<size_t>(category)] += count;
}

void CResourceTally::Bump(std::vector<NameCount>& list, const std::string& name)
{
    // A linear search keeps the names in the order they were first met, which is also the order of
    // their rows.
    for (NameCount& entry : list)
        if (entry.name == name) {
            ++entry.count;
            return;
        }
    list.push_back({name, 1});
}

void CResourceTally::Classify(const char* mime, const char* description)
{
    // A null MIME type is treated as an empty one, which lets the description decide. The order of
    // the tests matters: "image/png" raises the Image counter and never gets a row of its own,
    // "text/plain" is counted by name, and only a result with neither text ends as Unknown.
    mime = mime ? mime : "";
    // Debian's libmagic names PE images by their own type; MS-DOS programs keep the old one.
    if (StartsWithNoCase(mime, "application/x-dosexec") ||
        StartsWithNoCase(mime, "application/vnd.microsoft.portable-executable"))
        Add(ResourceCategory::WindowsExecutable);
    else if (StartsWithNoCase(mime, "image/"))
        Add(ResourceCategory::Image);
    else if (StartsWithNoCase(mime, "audio/"))
        Add(ResourceCategory::Audio);
    else if (StartsWithNoCase(mime, "video/"))
        Add(ResourceCategory::Video);
    else if (*mime)
        Bump(types_, mime);
    else if (description && *description)
        Bump(descriptions_, description);
    else
        Add(ResourceCategory::Unknown);
}

std::vector<ResourceReportRow> CResourceTally::Rows(const ResourceCategorySet& hidden) const
{
    std::vector<ResourceReportRow> rows;
    for (size_t i = 0; i < kResourceCategoryCount; ++i) {
        // Hiding works on the fixed categories alone; rows counted by name are always given.
        if (counters_[i] == 0 || hidden.test(i))
            continue;
        rows.push_back({WithCount(kCategoryLabels[i], counters_[i]), "",
                        static_cast<ResourceCategory>(i) != ResourceCategory::Unknown});
    }
    // Three payloads of text/plain give "text/plain * 3", with the bare type in the MIME column.
    for (const NameCount& t : types_)
        rows.push_back({WithCount(t.name, t.count), t.name, true});
    for (const NameCount& d : descriptions_)
        rows.push_back({WithCount(d.name, d.count), "", true});
    return rows;
}
