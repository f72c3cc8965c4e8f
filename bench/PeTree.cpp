/*
 * Builds a reproducible set of PE images on disk and, separately, searches existing folders for
 * real ones. For each pair number, seeded generators choose the resources and the code-like body.
 * The same choices then go into a 32-bit and a 64-bit image through two builders, and each image
 * is written out with the body appended. Reproducibility rests on the order of the random draws:
 * adding, removing or moving one changes the content that follows from the same generator.
 */
#include "PeTree.h"

#include "common/PeBuilder.h"

#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;
using Kind = CPeBuilder::Kind;

constexpr uint16_t kEnglish = 0x409;

// std::mt19937's sequence is fixed by the standard; its distributions are not.
class CDice {
public:
    explicit CDice(uint32_t seed) : engine_(seed) { }
    // Plain modulo gives the same values with every standard library. n must not be 0, and each
    // call uses up exactly one number of the sequence.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(engine_() % n); }
    bool OneIn(uint32_t n) { return Below(n) == 0; }

private:
    std::mt19937 engine_;
};

// Low byte first and no terminator: "A" becomes 41 00.
Bytes Utf16(const std::u16string& text)
{
    Bytes out;
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

// Turns each char into one UTF-16 unit without decoding, so it is right for ASCII text only.
std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// A COM server's registration script, as Wine's DLLs carry them.
std::string RegistryScript(int pair, int classes)
{
    std::string script = "HKCR\r\n{\r\n    NoRemove CLSID\r\n    {\r\n";
    char line[512];
    for (int i = 0; i < classes; ++i) {
        // The doubled percent signs leave a literal %MODULE% in the script. The three-digit index
        // completes the last group of the class id to twelve digits, so i must stay below 1000.
        std::snprintf(line, sizeof line,
                      "        '{%08X-%04X-11D0-8C6B-00C04FD90%03d}' = s 'Component %d.%d Class'\r\n"
                      "        {\r\n            InprocServer32 = s '%%MODULE%%'\r\n"
                      "            {\r\n                val ThreadingModel = s 'Both'\r\n            }\r\n"
                      "            ProgId = s 'Wine.Component%d.%d'\r\n        }\r\n",
                      0x1F2E3D00u + static_cast<unsigned>(pair), i, i, pair, i, pair, i);
        script += line;
    }
    return script + "    }\r\n}\r\n";
}

std::string InfText(int pair)
{
    return "[Version]\r\nSignature=\"$CHICAGO$\"\r\n\r\n[RegisterDll]\r\nAddReg=Classes.Reg\r\n\r\n"
           "[Classes.Reg]\r\nHKCR,\"Component" +
           std::to_string(pair) + "\",,,\"Component " + std::to_string(pair) +
           "\"\r\nHKLM,\"Software\\Wine\\Component\",\"Installed\",0x10001,1\r\n";
}

std::string XmlText(int pair)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<configuration>\n  <component id=\"" + std::to_string(pair) +
           "\" enabled=\"true\"/>\n  <setting name=\"cache\" value=\"" + std::to_string(pair * 37 % 1000) +
           "\"/>\n</configuration>\n";
}

// Sixteen counted UTF-16 strings: one block of a string table.
Bytes StringTable(int pair, int block)
{
    Bytes out;
    for (int i = 0; i < 16; ++i) {
        const std::u16string text = Widen("Message " + std::to_string(block * 16 + i) + " of component " +
                                          std::to_string(pair));
        // The count is in UTF-16 units, not bytes, and its high byte is fixed at 0, so a text must
        // stay under 256 units. "Message 16 of component 0" has 25 units: it is stored as 19 00
        // and then 50 bytes.
        out.push_back(static_cast<uint8_t>(text.size()));
        out.push_back(0);
        const Bytes wide = Utf16(text);
        out.insert(out.end(), wide.begin(), wide.end());
    }
    return out;
}

Bytes Blob(CDice& dice, size_t size)
{
    Bytes out(size);
    for (uint8_t& b : out)
        b = static_cast<uint8_t>(dice.Below(256));
    return out;
}

// Bytes shaped like compiled code: runs of common opcodes, small immediates and zero padding.
Bytes CodeLike(CDice& dice, size_t size)
{
    static const uint8_t kOps[] = {0x48, 0x89, 0x8B, 0xE8, 0xFF, 0x83, 0xC3, 0x55, 0x5D, 0x31,
                                   0xC0, 0x74, 0x75, 0x0F, 0x85, 0x84, 0x90, 0xCC, 0x00, 0x00};
    Bytes out(size);
    // Two draws per byte: the first picks a random value (one time in four) or the table, the
    // second picks the byte. Zero stands twice in the table, which doubles its share.
    for (uint8_t& b : out)
        b = dice.OneIn(4) ? static_cast<uint8_t>(dice.Below(256)) : kOps[dice.Below(sizeof kOps)];
    return out;
}

// The resources of one pair: both images get the same payloads, as the 32-bit and 64-bit
// builds of one Wine module do.
void AddResources(CPeBuilder& builder, CDice& dice, int pair, const Bytes& sharedIcon)
{
    // The version block is unconditional; every other resource depends on a draw. Sizes and
    // contents come from the same dice, so two calls add equal payloads only if their dice start
    // in the same state.
    builder.AddResource(16, 1, kEnglish, CPeBuilder::VersionBlock());
    if (dice.OneIn(2))
        for (int block = 1, blocks = 1 + static_cast<int>(dice.Below(8)); block <= blocks; ++block)
            builder.AddResource(6, block, kEnglish, StringTable(pair, block));
    if (dice.OneIn(3))
        builder.AddIconGroup(1, kEnglish, 2 + static_cast<int>(dice.Below(3)));
    if (dice.OneIn(4))
        builder.AddResource(5, 100, kEnglish, Blob(dice, 200 + dice.Below(600)));
    if (dice.OneIn(6))
        builder.AddResource(4, 200, kEnglish, Blob(dice, 100 + dice.Below(300)));
    if (dice.OneIn(5))
        builder.AddResource(24, 1, kEnglish, CPeBuilder::Manifest());
    if (dice.OneIn(6))
        builder.AddResource(u"TYPELIB", 1, kEnglish, Blob(dice, 2000 + dice.Below(6000)));
    if (dice.OneIn(2))
        builder.AddResource(u"WINE_REGISTRY", 1, kEnglish,
                            CPeBuilder::Text(RegistryScript(pair, 1 + static_cast<int>(dice.Below(6)))));
    if (dice.OneIn(6))
        builder.AddResource(u"REGINST", u"REGINST", kEnglish, CPeBuilder::Text(InfText(pair)));
    if (dice.OneIn(8))
        builder.AddResource(10, 1, kEnglish, CPeBuilder::Text(XmlText(pair)));
    if (dice.OneIn(10))
        builder.AddResource(10, 2, kEnglish, CPeBuilder::PngImage());
    if (dice.OneIn(10))
        builder.AddResource(10, 3, kEnglish, sharedIcon);
    // The payload is itself a complete image, a DLL built without resources.
    if (dice.OneIn(12))
        builder.AddResource(10, 4, kEnglish, CPeBuilder().SetDll(true).Build());
    if (dice.OneIn(10))
        builder.AddResource(10, 5, kEnglish, Blob(dice, 64 + dice.Below(4000)));
    if (dice.OneIn(15))
        builder.AddResource(u"TEXT", 1, kEnglish, Utf16(Widen("Read me: component " + std::to_string(pair) + "\r\n")));
}

bool WriteFile(const std::string& path, const Bytes& bytes)
{
    // A failed open leaves the stream in a failed state, so the write does nothing and the final
    // test covers both steps.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool HasImageName(const std::filesystem::path& path)
{
    static const char* const kExtensions[] = {".exe", ".dll", ".sys", ".ocx", ".cpl", ".drv",
                                              ".scr", ".efi", ".acm", ".ax",  ".tlb", ".mui"};
    // Only the last suffix counts, in any letter case: "A.DLL" and "a.dll.mui" match, "a.dll.so"
    // does not.
    const std::string ext = path.extension().string();
    for (const char* known : kExtensions)
        if (strcasecmp(ext.c_str(), known) == 0)
            return true;
    return false;
}

bool StartsWithMz(const std::filesystem::path& path)
{
    char head[2] = {};
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened or is shorter than two bytes fails the read and counts as no
    // match.
    return in.read(head, 2) && head[0] == 'M' && head[1] == 'Z';
}

} // namespace

std::vector<std::string> WritePeTree(const std::string& folder, int pairs)
{
    CDice dice(20261222);
    const Bytes sharedIcon = CPeBuilder::PngImage();
    std::vector<std::string> paths;
    for (int pair = 0; pair < pairs; ++pair) {
        // Seeded from the pair number alone (1 for pair 0, 7920 for pair 1), so a pair's resources
        // don't depend on how many numbers the code bodies before it used up.
        CDice resources(static_cast<uint32_t>(pair) * 7919u + 1u);
        const bool dll = !dice.OneIn(5);
        // The product of two draws from 0 to 7 favours small bodies: the range is 16 KiB to 800
        // KiB, and draws of 3 and 5 give 16 + 15 * 16 = 256 KiB.
        const size_t body = 16 * 1024 + dice.Below(8) * dice.Below(8) * 16 * 1024;
        const Bytes code = CodeLike(dice, body);
        for (Kind kind : {Kind::Pe32, Kind::Pe32Plus}) {
            // A fresh copy for each kind replays the same draws. Passing resources itself would
            // let the 32-bit image advance it and give the 64-bit one different payloads.
            CDice same = resources;
            CPeBuilder builder(kind);
            builder.SetDll(dll);
            AddResources(builder, same, pair, sharedIcon);
            Bytes image = builder.Build();
            // The code a real module holds, as an overlay: the parser never reads it, the
            // identification of the image reads it as it reads any file's bytes.
            image.insert(image.end(), code.begin(), code.end());
            const std::string name = folder + (kind == Kind::Pe32 ? "/i386-windows/" : "/x86_64-windows/") + "module" +
                                     std::to_string(pair) + (dll ? ".dll" : ".exe");
            std::filesystem::create_directories(std::filesystem::path(name).parent_path());
            // Drops the paths gathered so far, while the files already written stay on disk. The
            // result is also empty when pairs is 0 or less.
            if (!WriteFile(name, image))
                return {};
            paths.push_back(name);
        }
    }
    return paths;
}

std::vector<std::string> FindWindowsImages(const std::vector<std::string>& roots)
{
    std::vector<std::string> found;
    for (const std::string& root : roots) {
        std::error_code ec;
        // A root that can't be opened gives the end iterator at once and is skipped; an error
        // while stepping ends the walk of that root only. The tests run from cheap to costly, so a
        // file is opened only once its name fits. Overlapping roots list a file more than once.
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec) && !it->is_symlink(ec) && HasImageName(it->path()) && StartsWithMz(it->path()))
                found.push_back(it->path().string());
    }
    return found;
}
