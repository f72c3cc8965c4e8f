// "Why this answer" against the magic sources themselves, on real files of this machine: every
// rule a match is attributed to must be an entry of the named file, on the named line, whose
// description starts what the match printed, and its strength must be the one `file -l` lists
// for that rule (for an entry of a named block, for a rule that uses the block).

#include "LoadedLibrary.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A few hundred regular files of the system, spread over its program, library and data folders.
std::vector<std::string> SystemSample()
{
    constexpr size_t kEvery = 31, kPerRoot = 400;
    std::vector<std::string> sample;
    for (const char* root : {"/usr/bin", "/usr/lib", "/usr/share"}) {
        std::error_code ec;
        size_t seen = 0, taken = 0;
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
             it != end && taken < kPerRoot; it.increment(ec)) {
            if (ec)
                break;
            if (!it->is_regular_file(ec) || it->is_symlink(ec) || seen++ % kEvery != 0)
                continue;
            sample.push_back(it->path().string());
            ++taken;
        }
    }
    return sample;
}

// A source line cut as libmagic reads it: offset, type, test, and the description after them.
std::string DescriptionOf(const std::string& line)
{
    size_t i = line.find_first_not_of('>');
    auto token = [&] {
        i = line.find_first_not_of(" \t", i);
        if (i == std::string::npos)
            return i = line.size(), std::string();
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            i += line[i] == '\\' && i + 1 < line.size() ? 2 : 1;
        return line.substr(start, i - start);
    };
    token(); // offset
    token(); // type
    const std::string test = token();
    if (test.size() <= 2 && test.find_first_not_of("<>=!&^~") == std::string::npos)
        token(); // a relation written apart from its value
    const size_t start = line.find_first_not_of(" \t", i);
    std::string desc = start == std::string::npos ? std::string() : line.substr(start);
    desc.erase(desc.find_last_not_of(" \t\r") + 1);
    return desc;
}

bool IsEntry(const std::string& line)
{
    return !line.empty() && line[0] != '#' && line.rfind("!:", 0) != 0 && line.find_first_not_of(" \t") == 0;
}

struct SourceFile {
    std::vector<std::string> lines; // [0] is line 1
    std::vector<unsigned> tops; // lines of the top-level entries
    std::map<unsigned, std::string> names; // top-level line of a named block -> its name
    std::map<unsigned, std::vector<std::string>> uses; // top-level line -> the blocks it uses

    unsigned TopOf(unsigned line) const
    {
        auto it = std::upper_bound(tops.begin(), tops.end(), line);
        return it == tops.begin() ? 0 : *(it - 1);
    }
    unsigned EndOf(unsigned top) const
    {
        auto it = std::upper_bound(tops.begin(), tops.end(), top);
        return it == tops.end() ? ~0u : *it;
    }
};

std::vector<std::string> Fields(const std::string& line)
{
    std::istringstream in(line.substr(line.find_first_not_of('>')));
    std::vector<std::string> fields;
    for (std::string f; in >> f && fields.size() < 3;)
        fields.push_back(f);
    return fields;
}

SourceFile ReadSource(const std::string& path)
{
    SourceFile file;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        file.lines.push_back(line);
        const unsigned number = static_cast<unsigned>(file.lines.size());
        if (!IsEntry(line))
            continue;
        const std::vector<std::string> f = Fields(line);
        if (line[0] != '>') {
            file.tops.push_back(number);
            if (f.size() == 3 && f[1] == "name")
                file.names[number] = f[2];
        } else if (f.size() == 3 && f[1] == "use" && !file.tops.empty()) {
            std::string name = f[2];
            name.erase(0, name.find_first_not_of("\\^"));
            file.uses[file.tops.back()].push_back(name);
        }
    }
    return file;
}

// The description's text before its first conversion or escape.
std::string FixedText(std::string desc)
{
    if (desc.rfind("\\b", 0) == 0)
        desc.erase(0, 2);
    return desc.substr(0, desc.find_first_of("%\\"));
}

// Whether printed starts with what the entry prints, allowing for the text test's rewrite of a
// final " text" into ", <encoding> text".
bool StartsWith(const std::string& printed, const std::string& fixed)
{
    if (printed.rfind(fixed, 0) == 0)
        return true;
    for (const std::string tail : {" text executable", " text"})
        if (fixed.size() > tail.size() && fixed.compare(fixed.size() - tail.size(), tail.size(), tail) == 0 &&
            printed.rfind(fixed.substr(0, fixed.size() - tail.size()) + ",", 0) == 0)
            return true;
    return false;
}

std::string WithoutSetIdWords(std::string text)
{
    for (const std::string word : {"setuid ", "setgid ", "sticky "})
        if (text.rfind(word, 0) == 0)
            text.erase(0, word.size());
    return text;
}

struct Attributed {
    std::string path, description, file;
    uint32_t line = 0, origin = 0;
    uint64_t strength = 0;
};

// Every match of every file of the sample, with its rule.
std::vector<Attributed> IdentifyAll(const std::string& database, const std::vector<std::string>& paths)
{
    void* cookie = Library().open(LM64_CONTINUE);
    EXPECT_EQ(Library().load(cookie, database.c_str()), 0) << Library().error(cookie);
    std::vector<Attributed> out;
    for (const std::string& path : paths) {
        if (!Library().file(cookie, path.c_str()))
            continue;
        MagicExtendedResults r{};
        Library().extended(cookie, &r);
        for (uint32_t i = 0; r.valid && i < r.match_count; ++i) {
            const MagicMatchEntry& m = r.matches[i];
            out.push_back({path, m.description ? m.description : "", m.source_file ? m.source_file : "", m.source_line,
                           m.origin, m.strength});
        }
    }
    Library().close(cookie);
    return out;
}

class MagicSources {
public:
    explicit MagicSources(std::string folder) : folder_(std::move(folder))
    {
        for (const auto& e : fs::directory_iterator(folder_))
            if (e.is_regular_file() && e.path().filename().string()[0] != '.')
                files_[e.path().filename().string()] = ReadSource(e.path().string());
        // name -> the rules of the regular set that use it, directly or through other blocks
        std::map<std::string, std::set<std::string>> blockUses;
        for (const auto& [name, file] : files_)
            for (const auto& [top, block] : file.names)
                if (auto it = file.uses.find(top); it != file.uses.end())
                    blockUses[block].insert(it->second.begin(), it->second.end());
        for (const auto& [name, file] : files_)
            for (const auto& [top, used] : file.uses) {
                if (file.names.count(top))
                    continue;
                std::set<std::string> reached;
                std::vector<std::string> open(used.begin(), used.end());
                while (!open.empty()) {
                    const std::string block = open.back();
                    open.pop_back();
                    if (!reached.insert(block).second)
                        continue;
                    open.insert(open.end(), blockUses[block].begin(), blockUses[block].end());
                }
                for (const std::string& block : reached)
                    callers_[block].push_back({name, top});
            }
    }
    const SourceFile* File(const std::string& name) const
    {
        auto it = files_.find(name);
        return it == files_.end() ? nullptr : &it->second;
    }
    // What `file -l` lists for the rule starting on top of name.
    std::set<uint64_t> Strengths(const std::string& name, unsigned top)
    {
        std::vector<std::pair<unsigned, uint64_t>>& listed = listings_[name];
        if (listed.empty()) {
            std::istringstream in(RunProgram({"file", "-m", folder_ + "/" + name, "-l"}));
            for (std::string line; std::getline(in, line);) {
                unsigned long long strength = 0;
                unsigned at = 0;
                if (std::sscanf(line.c_str(), "Strength = %llu@%u:", &strength, &at) == 2)
                    listed.push_back({at, strength});
            }
        }
        const unsigned end = files_.at(name).EndOf(top);
        std::set<uint64_t> found;
        for (const auto& [at, strength] : listed)
            if (at >= top && at < end)
                found.insert(strength);
        return found;
    }
    std::set<uint64_t> CallerStrengths(const std::string& block)
    {
        std::set<uint64_t> found;
        for (const auto& [name, top] : callers_[block])
            for (uint64_t s : Strengths(name, top))
                found.insert(s);
        return found;
    }

private:
    std::string folder_;
    std::map<std::string, SourceFile> files_;
    std::map<std::string, std::vector<std::pair<std::string, unsigned>>> callers_;
    std::map<std::string, std::vector<std::pair<unsigned, uint64_t>>> listings_;
};

class RuleAttribution : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (fs::is_directory(Folder()))
            matches_ = new std::vector<Attributed>(IdentifyAll(Folder(), SystemSample()));
    }
    static void TearDownTestSuite()
    {
        delete matches_;
        matches_ = nullptr;
    }
    void SetUp() override
    {
        if (!matches_)
            GTEST_SKIP() << "the magic sources were not fetched at set-up";
    }
    static std::string Folder() { return ExecutableFolder() + "magic"; }
    static std::vector<Attributed>* matches_;
};

std::vector<Attributed>* RuleAttribution::matches_ = nullptr;

TEST_F(RuleAttribution, EveryRuleOfASystemSampleIsItsEntryWithItsStrength)
{
    MagicSources sources(Folder());
    std::set<std::pair<std::string, uint32_t>> rules;
    size_t named = 0, namedUntold = 0;
    for (const Attributed& m : *matches_) {
        if (m.origin != LM64_ORIGIN_RULE)
            continue;
        const std::string where = m.path + ": \"" + m.description + "\" from " + m.file + ":" + std::to_string(m.line);
        const SourceFile* file = sources.File(m.file);
        ASSERT_NE(file, nullptr) << where << ": no such source file";
        ASSERT_TRUE(m.line >= 1 && m.line <= file->lines.size()) << where;
        const std::string& line = file->lines[m.line - 1];
        ASSERT_TRUE(IsEntry(line)) << where << ": not an entry: " << line;
        rules.insert({m.file, m.line});
        const std::string desc = DescriptionOf(line);
        EXPECT_FALSE(desc.empty()) << where << ": the entry prints nothing: " << line;
        EXPECT_TRUE(StartsWith(WithoutSetIdWords(m.description), FixedText(desc))) << where << ": " << line;
        const unsigned top = file->TopOf(m.line);
        if (auto block = file->names.find(top); block != file->names.end()) {
            ++named;
            const std::set<uint64_t> callers = sources.CallerStrengths(block->second);
            ASSERT_FALSE(callers.empty()) << where << ": no rule uses " << block->second;
            if (callers.size() == 1)
                EXPECT_EQ(m.strength, *callers.begin()) << where << ": the one strength of the rules using it";
            else if (m.strength == 0)
                ++namedUntold; // rules of several strengths use the block, and none printed
            else
                EXPECT_TRUE(callers.count(m.strength)) << where << ": strength " << m.strength;
        } else {
            EXPECT_TRUE(sources.Strengths(m.file, top).count(m.strength))
                << where << ": strength " << m.strength << " is not what `file -l` lists";
        }
    }
    std::printf("%zu matches, %zu distinct rules, %zu in named blocks (%zu of those without a strength)\n",
                matches_->size(), rules.size(), named, namedUntold);
    EXPECT_GT(rules.size(), 40u) << "the sample should reach many rules";
}

// Every match that a rule printed names the rule's file: only a database read compiled has none.
TEST_F(RuleAttribution, OnlyACompiledDatabaseLeavesTheFileUnnamed)
{
    std::vector<std::string> paths;
    std::map<std::string, std::vector<Attributed>> fromSources;
    for (const Attributed& m : *matches_) {
        if (m.origin == LM64_ORIGIN_RULE)
            EXPECT_FALSE(m.file.empty()) << m.path << ": \"" << m.description << "\" line " << m.line;
        if (fromSources[m.path].empty())
            paths.push_back(m.path);
        fromSources[m.path].push_back(m);
    }
    // magic.mgc is compiled from the same sources: the same rules, lines and strengths, no file.
    const std::vector<Attributed> compiled = IdentifyAll(ExecutableFolder() + "magic.mgc", paths);
    std::map<std::string, size_t> seen;
    for (const Attributed& m : compiled) {
        const std::vector<Attributed>& same = fromSources[m.path];
        const size_t i = seen[m.path]++;
        ASSERT_LT(i, same.size()) << m.path;
        EXPECT_EQ(m.origin, same[i].origin) << m.path;
        EXPECT_EQ(m.file, "") << m.path;
        if (m.origin == LM64_ORIGIN_RULE) {
            EXPECT_EQ(m.strength, same[i].strength) << m.path << ": " << m.description;
            // libmagic numbers the last line of a file without a final line feed as the line before.
            const bool lastLineUnended = m.line + 1 == same[i].line;
            EXPECT_TRUE(m.line == same[i].line || lastLineUnended) << m.path << ": " << m.description;
        }
    }
}

// Two rules of different strengths use one named block and print nothing themselves: the
// strength is that of the rule whose test the item passes, the stronger one where both pass
// (libmagic tries it first), as `file -l` lists them.
struct CallerCase {
    const char* name;
    std::string bytes;
    bool everyMatch;
    unsigned callerLine;
};

void PrintTo(const CallerCase& c, std::ostream* os)
{
    *os << c.name;
}

class NamedBlockCaller : public ::testing::TestWithParam<CallerCase> { };

TEST_P(NamedBlockCaller, GivesTheStrengthOfTheRuleThatUsedIt)
{
    CTempFolder temp;
    const fs::path db = temp.MakeDirectory("db");
    std::ofstream(db / "rules") << "0\tstring\tAB\n>0\tuse\tshared\n\n"
                                   "0\tstring\tABCDEFGH\n>0\tuse\tshared\n\n"
                                   "0\tname\tshared\n>0\tbyte\tx\tShared block, byte %d\n";
    const std::string sample = temp.Write("sample.bin", GetParam().bytes);
    uint64_t listed = 0;
    std::istringstream listing(RunProgram({"file", "-m", (db / "rules").string(), "-l"}));
    for (std::string line; std::getline(listing, line);) {
        unsigned long long strength = 0;
        unsigned at = 0;
        if (std::sscanf(line.c_str(), "Strength = %llu@%u:", &strength, &at) == 2 && at == GetParam().callerLine)
            listed = strength;
    }
    ASSERT_NE(listed, 0u);
    void* cookie = Library().open(GetParam().everyMatch ? LM64_CONTINUE : 0);
    ASSERT_EQ(Library().load(cookie, db.c_str()), 0) << Library().error(cookie);
    ASSERT_NE(Library().file(cookie, sample.c_str()), nullptr);
    MagicExtendedResults r{};
    Library().extended(cookie, &r);
    ASSERT_GE(r.match_count, 1u);
    EXPECT_STREQ(r.matches[0].description, "Shared block, byte 65");
    EXPECT_EQ(r.matches[0].origin, static_cast<uint32_t>(LM64_ORIGIN_RULE));
    EXPECT_STREQ(r.matches[0].source_file, "rules");
    EXPECT_EQ(r.matches[0].source_line, 8u);
    EXPECT_EQ(r.matches[0].strength, listed);
    Library().close(cookie);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, NamedBlockCaller,
    ::testing::Values(CallerCase{"OnlyTheWeakerPasses", std::string("ABxyz\0\1\2", 8), false, 1},
                      CallerCase{"BothPassTheStrongerIsFirst", std::string("ABCDEFGH\0\1", 10), false, 4},
                      CallerCase{"EveryMatchOnlyTheWeakerPasses", std::string("ABxyz\0\1\2", 8), true, 1}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace

namespace {

struct Full {
    std::string answer, description, mime, extensions, file;
    uint32_t origin = 0, line = 0;
    uint64_t strength = 0;
};

std::vector<Full> IdentifyEach(void* cookie, const std::vector<std::string>& paths)
{
    std::vector<Full> out;
    for (const std::string& path : paths) {
        const char* answer = Library().file(cookie, path.c_str());
        MagicExtendedResults r{};
        if (!answer || Library().extended(cookie, &r) != 0 || !r.valid)
            continue;
        for (uint32_t i = 0; i < r.match_count; ++i) {
            const MagicMatchEntry& m = r.matches[i];
            out.push_back({answer, m.description ? m.description : "", m.mime_type, m.extensions,
                           m.source_file ? m.source_file : "", m.origin, m.source_line, m.strength});
        }
    }
    return out;
}

void* OpenWithRuleDetails(int details, int flags)
{
    void* cookie = Library().open(flags);
    EXPECT_EQ(Library().setparam(cookie, LM64_PARAM_RULE_DETAILS, &details), 0);
    return cookie;
}

} // namespace

// A load told that nobody reads the rule's file, line or strength skips what names them, and
// nothing else: every answer, match, MIME type, extension and origin is what a full load gives,
// also with every match listed (where continued matches are joined by the rules' structure).
// A full load of the same database meanwhile still names them.
TEST_F(RuleAttribution, WithoutRuleDetailsEveryAnswerStaysTheSame)
{
    std::vector<std::string> paths;
    for (const Attributed& m : *matches_)
        if (paths.empty() || paths.back() != m.path)
            paths.push_back(m.path);
    for (int flags : {0, LM64_CONTINUE}) {
        void* plain = OpenWithRuleDetails(0, flags);
        ASSERT_EQ(Library().load(plain, Folder().c_str()), 0) << Library().error(plain);
        void* full = OpenWithRuleDetails(1, flags);
        ASSERT_EQ(Library().load(full, Folder().c_str()), 0) << Library().error(full);
        const std::vector<Full> without = IdentifyEach(plain, paths), with = IdentifyEach(full, paths);
        ASSERT_EQ(without.size(), with.size()) << "flags " << flags;
        size_t named = 0;
        for (size_t i = 0; i < with.size(); ++i) {
            const std::string where = with[i].answer + " (flags " + std::to_string(flags) + ")";
            EXPECT_EQ(without[i].answer, with[i].answer);
            EXPECT_EQ(without[i].description, with[i].description) << where;
            EXPECT_EQ(without[i].mime, with[i].mime) << where;
            EXPECT_EQ(without[i].extensions, with[i].extensions) << where;
            EXPECT_EQ(without[i].origin, with[i].origin) << where;
            EXPECT_EQ(without[i].file, "") << where;
            EXPECT_EQ(without[i].strength, 0u) << where;
            named += !with[i].file.empty();
        }
        EXPECT_GT(named, 40u) << "the full load beside the plain one names the rules' files";
        Library().close(plain);
        Library().close(full);
    }
}
