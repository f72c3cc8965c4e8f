// Writes the fuzzer's seed corpus into a folder: built images of both kinds with every kind of
// resource, and a few damaged trees, so that fuzzing starts from deep inside the parser.
//   pe_make_corpus <folder>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "common/PeBuilder.h"

namespace {

using Kind = CPeBuilder::Kind;

// A file that cannot be opened leaves the stream failed, so the write does nothing and the result
// is false; an existing file of that name is replaced.
bool Write(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A root whose one type leads back to the root, and a name directory that leads to itself.
std::vector<uint8_t> Loops()
{
    // Zero-filled, so fields not set below read as 0. A directory is a 16-byte header, its count
    // of ID entries at 14, then 8-byte entries: ID or name, then target.
    std::vector<uint8_t> tree(0x100);
    CPeBuilder::Put16(tree, 14, 2);
    CPeBuilder::Put32(tree, 16, 5);
    // The high bit marks a subdirectory and the low bits its offset in the tree: 0 is the root
    // again.
    CPeBuilder::Put32(tree, 20, 0x80000000u);
    // As a name, 0x40 points at a zero length word, so the name is empty; as a target, it is the
    // directory below.
    CPeBuilder::Put32(tree, 24, 0x80000000u | 0x40);
    CPeBuilder::Put32(tree, 28, 0x80000000u | 0x40);
    CPeBuilder::Put16(tree, 0x40 + 14, 1);
    CPeBuilder::Put32(tree, 0x40 + 16, 1);
    CPeBuilder::Put32(tree, 0x40 + 20, 0x80000000u | 0x40);
    return CPeBuilder().SetRawResourceSection(tree).Build();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    ::mkdir(folder.c_str(), 0755);
    const bool written = Write(folder, "every-kind-32.exe", CPeBuilder::WithEveryKindOfResource(Kind::Pe32).Build()) &&
                         Write(folder, "every-kind-64.exe",
                               CPeBuilder::WithEveryKindOfResource(Kind::Pe32Plus).Build()) &&
                         Write(folder, "plain-32.dll", CPeBuilder().SetDll(true).Build()) &&
                         Write(folder, "plain-64.dll", CPeBuilder(Kind::Pe32Plus).SetDll(true).Build()) &&
                         Write(folder, "named.exe",
                               CPeBuilder().AddResource(u"TYPELIB", u"\u00C4", 0, CPeBuilder::Text("t")).Build()) &&
                         Write(folder, "padded-header.exe",
                               CPeBuilder(Kind::Pe32Plus)
                                   .SetOptionalHeaderPadding(40)
                                   .AddResource(24, 1, 0, CPeBuilder::Manifest())
                                   .Build()) &&
                         Write(folder, "loops.exe", Loops());
    if (!written) {
        std::fprintf(stderr, "%s: cannot write the corpus into %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
