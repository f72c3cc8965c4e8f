// libFuzzer target over the path rewriting of a directory parse: the base folder of a given
// path, the Names cut from the paths the walker reports below it, the rule that places a link's
// target inside the walked folder or not, and the relative and absolute forms of a path.
//
// Input: one byte of switches, then fields separated by 0x01: the given path, then names of
// path components (bytes other than "/"; empty, "." and ".." ones are dropped).

#include "fs/PathUtils.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string Join(const std::vector<std::string>& parts, size_t from, size_t to)
{
    std::string joined;
    for (size_t i = from; i < to && i < parts.size(); ++i)
        joined += (joined.empty() ? "" : "/") + parts[i];
    return joined;
}

bool IsComponent(std::string_view part)
{
    return !part.empty() && part != "." && part != ".." && part.find('/') == std::string_view::npos;
}

// The walker reports every entry as the folder as given, a "/" when it lacks one, and the
// entry's place below it. Its Name must be that place (after the folder's own name when the
// folder was dropped): the base always starts the path, so no cut can name another file.
void CheckNames(const std::string& given, const std::vector<std::string>& parts, bool parentBase)
{
    if (given.empty() || parts.empty())
        return;
    const std::string below = Join(parts, 0, parts.size());
    const std::string walked = given + (given.back() == '/' ? "" : "/") + below;
    const std::string base = BaseDirectoryOf(given, true, parentBase);
    Check(walked.starts_with(base));
    const std::string name = NameBelowBase(walked, base);
    Check(name.ends_with(below));
    Check(name.size() == below.size() || name[name.size() - below.size() - 1] == '/');
    if (!parentBase)
        Check(name == below);
    // A file given by itself is named by its last component at most.
    const std::string file = BaseDirectoryOf(walked, false, parentBase);
    Check(walked.starts_with(file) && NameBelowBase(walked, file) == parts.back());
}

// Canonical real paths, as the kernel writes them: a link's target lies inside the folder
// exactly when the folder's components start the target's.
void CheckPlacement(const std::vector<std::string>& parts, uint8_t switches)
{
    const size_t split = parts.empty() ? 0 : switches % (parts.size() + 1);
    const std::string folder = "/" + Join(parts, 0, split);
    std::vector<std::string> target(parts.begin(), parts.end());
    // Sometimes the target leaves by one changed component.
    if ((switches & 0x40) && split > 0)
        target[split - 1] += (switches & 0x80) ? "x" : "";
    const std::string targetPath = "/" + Join(target, 0, target.size());
    std::string relative = "stale";
    const int inside = LocateInside(folder, targetPath, relative);
    bool expected = true;
    for (size_t i = 0; i < split; ++i)
        expected = expected && target[i] == parts[i];
    Check(inside == (expected ? 1 : 0));
    Check(inside ? relative == Join(target, split, target.size()) : relative.empty());
}

// Any bytes: an inside answer names a rest of the path that joins the folder without a
// separator of its own.
void CheckPlacementOfAnyBytes(const std::string& a, const std::string& b)
{
    std::string relative;
    if (!LocateInside(a, b, relative))
        return;
    Check(relative.empty() || relative.front() != '/');
    std::string path = b;
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    Check(path.ends_with(relative));
}

// The relative form of a path, taken against the same base, is the path again.
void CheckRelativeRoundTrip(const std::vector<std::string>& parts, uint8_t switches)
{
    const size_t split = parts.empty() ? 0 : (switches >> 2) % (parts.size() + 1);
    const std::string base = "/" + Join(parts, 0, split);
    const std::string path = "/" + Join(parts, split / 2, parts.size());
    if (base.size() + path.size() + 3 * parts.size() >= PATH_MAX)
        return;
    std::string relative;
    Check(MakeRelativePath(base, path, relative) == 1);
    std::string back;
    Check(ResolvePath(base + (base.back() == '/' ? "" : "/"), relative, back) == 1);
    if (back.size() > 1 && back.back() == '/')
        back.pop_back();
    Check(back == path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t switches = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
        const size_t end = rest.find('\x01', start);
        fields.emplace_back(rest.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    std::vector<std::string> parts;
    for (size_t i = 1; i < fields.size(); ++i)
        if (IsComponent(fields[i]))
            parts.push_back(fields[i]);
    CheckNames(fields[0], parts, switches & 1);
    CheckPlacement(parts, switches);
    CheckPlacementOfAnyBytes(fields[0], fields.size() > 1 ? fields[1] : std::string());
    CheckRelativeRoundTrip(parts, switches);
    return 0;
}
