// libFuzzer target over the answer parser of lib_magic64, on the tagged copy of a real compiled
// database (VEMORIN_FUZZ_MAGIC, by default Debian's /usr/lib/file/magic.mgc). Any bytes parse,
// in both syntaxes, into matches whose entries and positions lie inside what was parsed. Then
// the input is read as a recipe for an answer as libmagic assembles it: matches made of real
// entries, each followed by text "out of the file", written in octal where it is not printable
// as libmagic writes such text. Whatever that text holds ("\012- ", "\001abc\002"), the parser
// must give back exactly those matches, with exactly that text. Last, any answer made
// printable holds printable characters only.

#include "Answer.h"
#include "Database.h"
#include "Printable.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "answer_fuzz: %s\n", what);
        std::abort();
    }
}

constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

struct Tagged {
    const lm64::EntryView* entry;
    std::string tag;
    std::string prefix; // what the entry prints before its first conversion
};

struct Setup {
    std::shared_ptr<const lm64::Database> db;
    std::vector<Tagged> entries;
};

std::string LiteralPrefix(std::string_view description)
{
    const size_t end = description.find_first_of("%$\\");
    return std::string(description.substr(0, end));
}

const Setup& TheSetup()
{
    static const Setup setup = [] {
        Setup s;
        const char* path = std::getenv("VEMORIN_FUZZ_MAGIC");
        std::ifstream in(path ? path : "/usr/lib/file/magic.mgc", std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        auto image = lm64::CompiledImage::FromBytes(lm64::CopyOf(bytes.data(), bytes.size()));
        Check(image.has_value(), "no compiled database to fuzz with");
        std::vector<lm64::CompiledImage> images;
        images.push_back(std::move(*image));
        s.db = lm64::Database::Build(std::move(images));
        for (int c = 0; kDigits[c]; ++c)
            Check(lm64::TagDigitValue(kDigits[c]) == c, "tag digits differ from the database's");
        for (uint32_t id = 1; const lm64::EntryView* e = s.db->Lookup(false, id); ++id) {
            const std::string tag{lm64::kTagOpen, kDigits[id / (62 * 62)], kDigits[(id / 62) % 62], kDigits[id % 62],
                                  lm64::kTagClose};
            s.entries.push_back({e, tag, LiteralPrefix(e->Description())});
        }
        for (uint32_t id = 0; const lm64::EntryView* e = s.db->Lookup(true, id); ++id)
            s.entries.push_back(
                {e, std::string{lm64::kTagOpen, kDigits[id], lm64::kTagClose}, LiteralPrefix(e->Description())});
        Check(!s.entries.empty(), "the database holds no tagged entry");
        return s;
    }();
    return setup;
}

void CheckShape(const lm64::Answer& answer, size_t parsed)
{
    Check(answer.text.size() <= parsed, "the answer grew");
    Check(!answer.matches.empty(), "no match at all");
    for (const lm64::Segment& m : answer.matches) {
        Check(m.entries.size() == m.positions.size(), "an entry without its position");
        for (size_t i = 0; i < m.entries.size(); ++i) {
            Check(m.entries[i] != nullptr, "a null entry");
            Check(m.positions[i] <= m.text.size(), "a position past the match");
            Check(i == 0 || m.positions[i - 1] <= m.positions[i], "positions out of order");
        }
    }
}

// libmagic's file_printable: what a description prints of text taken from the file.
std::string AsLibmagicPrintsFileText(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (std::isprint(c)) {
            out += static_cast<char>(c);
        } else {
            out += '\\';
            out += static_cast<char>('0' + ((c >> 6) & 7));
            out += static_cast<char>('0' + ((c >> 3) & 7));
            out += static_cast<char>('0' + (c & 7));
        }
    }
    return out;
}

void CheckAssembled(FuzzedDataProvider& recipe)
{
    const Setup& setup = TheSetup();
    const size_t count = recipe.ConsumeIntegralInRange<size_t>(1, 4);
    std::string assembled;
    std::vector<const Tagged*> chosen;
    std::vector<std::string> texts;
    for (size_t i = 0; i < count; ++i) {
        const Tagged& t = setup.entries[recipe.ConsumeIntegralInRange<size_t>(0, setup.entries.size() - 1)];
        const std::string fileText = AsLibmagicPrintsFileText(recipe.ConsumeRandomLengthString(96));
        if (i > 0)
            assembled += "\n- ";
        assembled += t.tag + t.prefix + fileText;
        chosen.push_back(&t);
        texts.push_back(t.prefix + fileText);
    }
    const lm64::Answer answer = lm64::ParseAnswer(assembled, true, setup.db.get());
    CheckShape(answer, assembled.size());
    Check(answer.matches.size() == count, "text out of the file split or joined matches");
    for (size_t i = 0; i < count; ++i) {
        Check(answer.matches[i].entries.size() == 1 && answer.matches[i].entries[0] == chosen[i]->entry,
              "a match lost its entry or gained one out of the file");
        Check(answer.matches[i].text == texts[i], "a match's text changed");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Setup& setup = TheSetup();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const bool raw : {true, false}) {
        CheckShape(lm64::ParseAnswer(bytes, raw, setup.db.get()), size);
        CheckShape(lm64::ParseAnswer(bytes, raw, nullptr), size);
    }
    for (const char c : lm64::Printable(bytes))
        Check(std::isprint(static_cast<unsigned char>(c)) != 0, "an unprintable character was let through");
    FuzzedDataProvider recipe(data, size);
    CheckAssembled(recipe);
    return 0;
}
