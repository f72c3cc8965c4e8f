/*
 * Runs the magic engine against loaded libraries and databases and checks what reaches its
 * listener, its prompt and its caller. The fixture connects an engine to a recording listener,
 * loads the library and opens the database beside the test program; the tests then identify, list
 * or check something and compare the recorded copies. The engine needs its calls in order: load,
 * open, then identify or list, and some tests leave a step out to see the refusal. The fault tests
 * load a library build that crashes on chosen input and expect a report, a false result and an
 * engine that still works. The installed prompt and the crash prompt flag live outside the
 * fixture, so it sets them before a test and puts them back after.
 */
#include "engine/MagicEngine.h"

#include "common/AwkwardNames.h"
#include "common/TempFolder.h"
#include "engine/FileStream.h"
#include "platform/ModuleLoader.h"
#include "support/ExceptionHardware.h"
#include "support/FaultHelpers.h"
#include "support/Prompt.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
using LeaksExpected = __lsan::ScopedDisabler;
#else
// Without AddressSanitizer there is no leak checker to silence, so the same name does nothing and
// the test that uses it needs no conditional code.
struct LeaksExpected {
    LeaksExpected() { } // a user-provided constructor keeps "unused variable" quiet
};
#endif

namespace {

// An array, not a pointer, so that sizeof kSvg - 1 gives the number of bytes without the
// terminating NUL.
const char kSvg[] = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>\n";
// The explicit length is needed because the header holds NUL bytes: 8 bytes of signature, 4 of
// length, 4 of type and 13 of IHDR data make 29. The two groups ending in \x01 are width and
// height, hence "1 x 1" in the expected description; \x08\x02 is 8 bits per channel in RGB.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0", 29);

// Three entries that all match one sample, the strongest last in the source.
const char kSmallDatabase[] = "0\tstring\tVEMO\tVemorin sample, weak entry\n"
                              "\n"
                              "0\tstring\tVEMOR\tVemorin sample, middle entry\n"
                              "!:mime\tapplication/x-vemorin-middle\n"
                              "!:ext\tvmm/vmx\n"
                              "\n"
                              "0\tstring\tVEMORIN\tVemorin sample, strong entry\n"
                              "!:strength +20\n";
// All three patterns are prefixes of its first seven bytes. The length is given because a plain
// literal would end at the NUL after VEMORIN.
const std::string kSmallSample("VEMORIN\0\xFF\x01 binary tail", 20);

// Building a string from a null pointer is undefined, so null becomes a visible word. That also
// keeps it apart from an empty text: an expectation of "" fails if the engine hands over null.
std::string Text(const char* text)
{
    return text ? text : "(null)";
}

// A file that cannot be opened reads as an empty string, so a missing crash report shows up as a
// failed search in the caller, not as an error here.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Copies what the engine delivers into lists that a test reads afterwards. The texts are copied
// during the callback, so the comparisons do not depend on how long the engine keeps its own
// buffers.
class CRecordingListener : public CMagicEngineListener {
public:
    struct Match {
        // Only the address is kept. It serves to compare identity and must not be followed, as
        // many tests pass a temporary item that is gone once Identify returns.
        const AnalysisItem* item;
        std::string description, mimeType, extensions, encoding1, encoding2, encoding3;
        uint32_t matchCount, multiple, index;
        std::thread::id thread;
        RuleOrigin origin;
        std::string sourceFile;
        uint32_t sourceLine;
        uint64_t strength;
    };
    struct Entry {
        std::string description, mimeType, extensions, kindText, sourceFile;
        uint64_t strength;
        uint32_t sourceLine;
    };

    void OnError(CMagicEngine&, const std::string& text) override { Add(errors, text); }
    void OnWarning(CMagicEngine&, const std::string& text) override { Add(warnings, text); }
    void OnMatch(CMagicEngine& engine, MatchResult& match) override
    {
        Add(matches, Convert(match));
        // The hook runs after the match is recorded and after Add has released the mutex. Both
        // matter: a hook may call back into the engine, and one that faults skips destructors,
        // which would leave a lock held here locked for good.
        if (onMatch)
            onMatch(engine, match);
    }
    void OnNoMatch(CMagicEngine&, MatchResult& match) override { Add(noMatches, Convert(match)); }
    void OnItemMessage(CMagicEngine&, const AnalysisItem&, const std::string& text) override
    {
        Add(itemMessages, text);
    }
    void OnDatabaseEntry(CMagicEngine&, DatabaseEntry& entry) override
    {
        Add(entries, Entry{Text(entry.description), Text(entry.mimeType), Text(entry.extensions), Text(entry.kindText),
                           Text(entry.sourceFile), entry.strength, entry.sourceLine});
    }

    // Sums all six lists, so that a test can claim total silence with one comparison. It takes no
    // lock and is meant for when no engine call is running.
    size_t Deliveries() const
    {
        return errors.size() + warnings.size() + matches.size() + noMatches.size() + itemMessages.size() +
               entries.size();
    }

    // The tests read and clear these lists directly, without the mutex, which is sound only while
    // no other thread is delivering.
    std::vector<std::string> errors, warnings, itemMessages;
    std::vector<Match> matches, noMatches;
    std::vector<Entry> entries;
    std::function<void(CMagicEngine&, MatchResult&)> onMatch;

private:
    template <class T>
    void Add(std::vector<T>& list, T value)
    {
        // Guards the lists independently of the engine's own lock. If identifications ever
        // overlapped, the lists would still be intact and the thread test could show the mixed
        // order.
        std::lock_guard lock(mutex_);
        list.push_back(std::move(value));
    }
    static Match Convert(const MatchResult& m)
    {
        // The values are matched to the fields of Match by position. Neighbours of the same type,
        // such as matchCount, multiple and index, would swap silently if one of the two orders
        // changed alone.
        return {m.item,
                Text(m.description),
                Text(m.mimeType),
                Text(m.extensions),
                Text(m.encoding1),
                Text(m.encoding2),
                Text(m.encoding3),
                m.matchCount,
                m.multiple,
                m.index,
                std::this_thread::get_id(),
                m.ruleOrigin,
                Text(m.sourceFile),
                m.sourceLine,
                m.strength};
    }
    std::mutex mutex_;
};

// Members are destroyed in reverse order, so the engine goes first, while the listener it points
// to and the temporary folder still exist. Keep engine_ last.
class MagicEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prompt_.SetEcho(false);
        // The previous prompt is remembered because prompt_ dies with the fixture; TearDown
        // reinstalls the old one before that happens.
        previousPrompt_ = CPrompt::Install(&prompt_);
        // Set here and again in TearDown, so that a test in which the crash question is answered
        // with No cannot silence the question for the tests after it.
        crashPromptEnabled = 1;
        engine_.SetListener(&listener_);
        // The library has to be loaded before Open, which fails without it. A failed assertion
        // here skips the test body, but TearDown still runs and restores the prompt.
        ASSERT_TRUE(engine_.LoadLibrary());
        ASSERT_TRUE(engine_.Open(StagedDatabase()));
    }

    void TearDown() override
    {
        CPrompt::Install(previousPrompt_);
        crashPromptEnabled = 1;
    }

    // The name is appended without a separator, so the directory has to come with its trailing
    // slash. The other paths built from it below rely on the same.
    static std::string StagedDatabase() { return platform::ExecutableDirectory() + "magic.mgc"; }

    std::string WriteFile(const std::string& name, const std::string& bytes) { return folder_.Write(name, bytes); }

    CHeadlessPrompt prompt_;
    CPrompt* previousPrompt_ = nullptr;
    CTempFolder folder_;
    CRecordingListener listener_;
    CMagicEngine engine_;
};

TEST_F(MagicEngineTest, BestMatchIsOneDeliveryAndAllMatchesAreNumbered)
{
    std::string path = WriteFile("drawing.svg", kSvg);
    AnalysisItem item = AnalysisItem::ForPath(path.c_str());
    ASSERT_TRUE(engine_.Identify(item, 0));
    ASSERT_EQ(listener_.matches.size(), 1u);
    // A copy, not a reference: the list is cleared below, while the description is still needed
    // for the comparison with the first of all matches.
    const auto best = listener_.matches[0];
    // The match points to the caller's own item, not to a copy of it, so a listener can tell items
    // apart by address.
    EXPECT_EQ(best.item, &item);
    EXPECT_EQ(best.description, "SVG Scalable Vector Graphics image");
    EXPECT_EQ(best.mimeType, "image/svg+xml");
    EXPECT_EQ(best.extensions, "svg");
    EXPECT_EQ(best.encoding1, "us-ascii");
    EXPECT_EQ(best.encoding2, "ASCII");
    EXPECT_EQ(best.encoding3, "LF");
    EXPECT_EQ(best.matchCount, 1u);
    // A best-match request reports multiple as 0 and a request for all matches as 1, so the field
    // tells which kind of request was made.
    EXPECT_EQ(best.multiple, 0u);
    EXPECT_EQ(best.index, 0u);

    listener_.matches.clear();
    ASSERT_TRUE(engine_.Identify(item, DisplayAllMatch));
    const auto& all = listener_.matches;
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0].description, best.description);
    for (uint32_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].index, i);
        EXPECT_EQ(all[i].matchCount, all.size());
        EXPECT_EQ(all[i].multiple, 1u);
    }
    // The flag is cleared again for the next best-match request.
    listener_.matches.clear();
    ASSERT_TRUE(engine_.Identify(item, 0));
    EXPECT_EQ(listener_.matches.size(), 1u);
}

TEST_F(MagicEngineTest, ThreeMatchingEntriesGiveThreeMatchesStrongestFirst)
{
    // Opening again replaces the database from SetUp, so exactly the three entries of this source
    // can match.
    ASSERT_TRUE(engine_.Open(WriteFile("small.magic", kSmallDatabase)));
    std::string sample = WriteFile("sample.bin", kSmallSample);
    ASSERT_TRUE(engine_.Identify(AnalysisItem::ForPath(sample.c_str()), DisplayAllMatch));
    const auto& matches = listener_.matches;
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[0].description, "Vemorin sample, strong entry");
    EXPECT_EQ(matches[1].description, "Vemorin sample, middle entry");
    EXPECT_EQ(matches[1].mimeType, "application/x-vemorin-middle");
    EXPECT_EQ(matches[1].extensions, "vmm/vmx");
    EXPECT_EQ(matches[2].description, "Vemorin sample, weak entry");
    // The weak entry has no !:mime line. The engine delivers an empty text for that, not null,
    // which Text would have turned into "(null)".
    EXPECT_EQ(matches[2].mimeType, "");
    // Each names its rule, ranked by the strengths that `file -l` prints for these entries.
    const unsigned lines[] = {7, 3, 1};
    // The numbers follow from the patterns: VEMO with 4 bytes gives 70 and VEMOR with 5 gives 80,
    // so a byte counts 10 and VEMORIN with 7 comes to 100. Its !:strength +20 line raises that to
    // 120.
    const uint64_t strengths[] = {120, 80, 70};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(matches[i].index, i);
        EXPECT_EQ(matches[i].matchCount, 3u);
        EXPECT_EQ(matches[i].multiple, 1u);
        EXPECT_EQ(matches[i].origin, RuleOrigin::Database);
        EXPECT_EQ(matches[i].sourceFile, "small.magic");
        EXPECT_EQ(matches[i].sourceLine, lines[i]);
        EXPECT_EQ(matches[i].strength, strengths[i]);
    }
}

// Adds a parameter, the item kind, to the ordinary fixture, so the same bytes can be identified by
// path, from memory and through a stream.
class ItemKindTest : public MagicEngineTest, public ::testing::WithParamInterface<uint32_t> { };

TEST_P(ItemKindTest, PathBufferAndStreamAgree)
{
    std::string path = WriteFile("image.png", kPng);
    CFileStream stream(path);
    AnalysisItem item;
    item.kind = GetParam();
    // The item holds a bare pointer whose meaning depends on kind. What it points to, here path,
    // kPng or stream, has to outlive the Identify call.
    item.reference = item.kind == AnalysisItem::KindPath     ? static_cast<const void*>(path.c_str())
                     : item.kind == AnalysisItem::KindBuffer ? static_cast<const void*>(kPng.data())
                                                             : static_cast<const void*>(&stream);
    item.size = static_cast<int64_t>(kPng.size());
    ASSERT_TRUE(engine_.Identify(item, 0));
    ASSERT_EQ(listener_.matches.size(), 1u);
    EXPECT_EQ(listener_.matches[0].description, "PNG image data, 1 x 1, 8-bit/color RGB, non-interlaced");
    EXPECT_EQ(listener_.matches[0].mimeType, "image/png");
    // The engine gave back its reference and closed the stream it had opened.
    EXPECT_FALSE(stream.IsOpen());
    // AddRef returns the new count, so 2 means that only the stream's own reference was left after
    // the identification. The Release below takes the probe's reference back.
    EXPECT_EQ(stream.AddRef(), 2u);
    stream.Release();
}

INSTANTIATE_TEST_SUITE_P(Kinds, ItemKindTest,
                         ::testing::Values(AnalysisItem::KindPath, AnalysisItem::KindBuffer, AnalysisItem::KindStream),
                         [](const auto& p) {
                             return p.param == AnalysisItem::KindPath     ? "Path"
                                    : p.param == AnalysisItem::KindBuffer ? "Buffer"
                                                                          : "Stream";
                         });

TEST_F(MagicEngineTest, AwkwardFileNamesReachTheLibraryUnchanged)
{
    for (const std::string& path : WriteAwkwardFiles(folder_, kPng)) {
        // Cleared for every file, so that the check for exactly one match is about this file and
        // not about the sum so far.
        listener_.matches.clear();
        ASSERT_TRUE(engine_.Identify(AnalysisItem::ForPath(path.c_str()), 0)) << path;
        ASSERT_EQ(listener_.matches.size(), 1u) << path;
        EXPECT_EQ(listener_.matches[0].mimeType, "image/png") << path;
    }
}

TEST_F(MagicEngineTest, AFaultInAListenerLeavesTheEngineUnlocked)
{
    std::string path = WriteFile("image.png", kPng);
    listener_.onMatch = [](CMagicEngine&, MatchResult&) { faults::ReadAt(nullptr); };
    {
        // A fault skips the destructors between it and the guard: what the identification had
        // allocated is lost, as the engine's comment says, and the leak checker is told so.
        LeaksExpected leaks;
        // The fault is the caller's to catch (a worker thread's guard does it for every job).
        EXPECT_THROW(CallGuarded([&] { engine_.Identify(AnalysisItem::ForPath(path.c_str()), 0); }),
                     CExceptionHardware);
    }
    // A fault inside the library brings up the crash box, as the fault tests below show. One
    // raised by a listener must pass through to the caller without it.
    EXPECT_TRUE(prompt_.Messages().empty()) << "not a fault of the library";
    // Without this the next Identify would fault again, this time with no guard around it. Its
    // success shows that the engine's lock was released although the fault skipped destructors.
    listener_.onMatch = nullptr;
    EXPECT_TRUE(engine_.Identify(AnalysisItem::ForPath(path.c_str()), 0));
}

// The file a path's identification read is handed on only when asked for, and nothing holds a
// file open once the engine is done with an item (a drive could not be unmounted meanwhile).
TEST_F(MagicEngineTest, TheIdentifiedFileIsKeptOnlyWhenAskedForAndNeverLeftOpen)
{
    // Listing /proc/self/fd opens a descriptor of its own, which is counted too. It is the same in
    // every call, so only differences between two counts mean something.
    const auto openCount = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    const std::string path = WriteFile("drawing.svg", kSvg);
    const AnalysisItem item = AnalysisItem::ForPath(path.c_str());
    const auto before = openCount();
    ASSERT_TRUE(engine_.Identify(item, 0));
    EXPECT_EQ(openCount(), before);
    EXPECT_FALSE(engine_.TakeIdentifiedFile().descriptor.Valid());

    ASSERT_TRUE(engine_.Identify(item, KeepIdentifiedFile));
    {
        // The result owns the descriptor. The enclosing block closes it before the descriptors are
        // counted again.
        const IdentifiedFile file = engine_.TakeIdentifiedFile();
        ASSERT_TRUE(file.descriptor.Valid());
        EXPECT_EQ(file.size, sizeof kSvg - 1);
        struct stat opened {
        }, named{};
        // Comparing inode numbers shows that the descriptor refers to the very file the path
        // names, not to a copy of its contents.
        ASSERT_EQ(::fstat(file.descriptor.Get(), &opened), 0);
        ASSERT_EQ(::stat(path.c_str(), &named), 0);
        EXPECT_EQ(opened.st_ino, named.st_ino);
        // Taking the file hands over ownership, so a second call finds nothing.
        EXPECT_FALSE(engine_.TakeIdentifiedFile().descriptor.Valid());
    }
    EXPECT_EQ(openCount(), before);

    ASSERT_TRUE(engine_.Identify(item, KeepIdentifiedFile));
    // A buffer has no file to keep, yet the file kept by the identification before it must go.
    // Otherwise a later take would return a file that belongs to another item.
    ASSERT_TRUE(engine_.Identify(AnalysisItem::ForBuffer(kSvg, sizeof kSvg - 1), KeepIdentifiedFile));
    EXPECT_FALSE(engine_.TakeIdentifiedFile().descriptor.Valid());
    EXPECT_EQ(openCount(), before);
    ASSERT_TRUE(engine_.Identify(item, KeepIdentifiedFile));
    // Close also has to drop a file that was kept and never taken.
    EXPECT_TRUE(engine_.Close());
    EXPECT_EQ(openCount(), before);
}

TEST_F(MagicEngineTest, AStreamThatWasOpenStaysOpen)
{
    CFileStream stream(WriteFile("image.png", kPng));
    // The engine leaves a stream in the state it found it: opened by the caller it stays open,
    // while ItemKindTest passes a closed one and finds it closed again.
    ASSERT_TRUE(stream.Open());
    ASSERT_TRUE(engine_.Identify(AnalysisItem::ForStream(&stream), 0));
    EXPECT_EQ(listener_.matches.size(), 1u);
    EXPECT_TRUE(stream.IsOpen());
}

TEST_F(MagicEngineTest, AStreamThatCannotBeOpenedIsNotCalledEmpty)
{
    CFileStream stream(folder_.Path("missing"));
    EXPECT_FALSE(engine_.Identify(AnalysisItem::ForStream(&stream), 0));
    EXPECT_TRUE(listener_.matches.empty());
    // The failure is told as a message about the item, with neither a match nor an invented result
    // for an empty file. The engine's reference must be given back on this path as well.
    EXPECT_EQ(listener_.itemMessages, std::vector<std::string>{"Error opening stream"});
    EXPECT_EQ(stream.AddRef(), 2u);
    stream.Release();
}

TEST_F(MagicEngineTest, UnusableItemsDeliverNothing)
{
    AnalysisItem unknownKind = AnalysisItem::ForPath(StagedDatabase().c_str());
    // Lies outside the three known kinds, so the item is refused by its kind alone.
    unknownKind.kind = 3;
    EXPECT_FALSE(engine_.Identify(unknownKind, 0));
    EXPECT_FALSE(engine_.Identify(AnalysisItem::ForPath(nullptr), 0));
    EXPECT_FALSE(engine_.Identify(AnalysisItem::ForStream(nullptr), 0));
    EXPECT_FALSE(engine_.Identify(AnalysisItem::ForBuffer(kPng.data(), -1), 0));
    // Refusal of an unusable item is silent, visible only in the return value. That differs from a
    // stream that fails to open, which earns an item message.
    EXPECT_EQ(listener_.Deliveries(), 0u);
}

TEST_F(MagicEngineTest, ANestedIdentificationFromAListenerIsRefused)
{
    std::string path = WriteFile("drawing.svg", kSvg);
    std::vector<bool> nested;
    listener_.onMatch = [&](CMagicEngine& engine, MatchResult&) {
        // The outer identification is still running on this thread, so waiting for it would never
        // end; the engine has to return false instead. Calls from other threads do wait, as the
        // next test shows.
        nested.push_back(engine.Identify(AnalysisItem::ForPath(path.c_str()), 0));
    };
    ASSERT_TRUE(engine_.Identify(AnalysisItem::ForPath(path.c_str()), DisplayAllMatch));
    ASSERT_GE(nested.size(), 2u) << "the outer identification went on after the refusal";
    EXPECT_EQ(nested, std::vector<bool>(nested.size(), false));
    // A nested call that had gone through would have added matches of its own, making this list
    // longer than the list of refusals.
    EXPECT_EQ(listener_.matches.size(), nested.size());
    listener_.onMatch = nullptr;
    EXPECT_TRUE(engine_.Identify(AnalysisItem::ForPath(path.c_str()), 0)) << "the lock was left free";
}

TEST_F(MagicEngineTest, IdentificationsFromSeveralThreadsDoNotInterleave)
{
    std::string svg = WriteFile("drawing.svg", kSvg);
    std::string script = WriteFile("run.sh", "#!/bin/sh\necho hi\n");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // threads start. The rest is captured by reference and outlives them, since they are
        // joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                engine_.Identify(AnalysisItem::ForPath((t % 2 ? svg : script).c_str()), DisplayAllMatch);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const auto& matches = listener_.matches;
    ASSERT_FALSE(matches.empty());
    // Serialised, every identification's matches arrive as one run: 0..n-1 from one thread.
    size_t runs = 0;
    // Jumps from one identification to the next by its match count. With a count of 3 at delivery
    // 0, deliveries 0 to 2 must carry indexes 0, 1 and 2, and the next run starts at 3.
    for (size_t i = 0; i < matches.size(); i += matches[i].matchCount, ++runs) {
        ASSERT_EQ(matches[i].index, 0u) << "at delivery " << i;
        for (uint32_t k = 0; k < matches[i].matchCount; ++k) {
            ASSERT_LT(i + k, matches.size());
            EXPECT_EQ(matches[i + k].index, k);
            EXPECT_EQ(matches[i + k].thread, matches[i].thread);
            EXPECT_EQ(matches[i + k].item, matches[i].item);
        }
    }
    // Four threads with 25 identifications each make 100 runs, so none was refused or lost while
    // another thread held the engine.
    EXPECT_EQ(runs, 100u);
}

TEST_F(MagicEngineTest, ListingDeliversEveryEntryOfASourceFile)
{
    std::string source = WriteFile("small.magic", kSmallDatabase);
    // A null path gives a cookie without naming a database. That is enough for listing, since
    // ListDatabase is told which source to read.
    ASSERT_TRUE(engine_.Open(nullptr));
    ASSERT_TRUE(engine_.ListDatabase(source));
    const auto& entries = listener_.entries;
    ASSERT_EQ(entries.size(), 3u);
    bool sawMiddle = false;
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.kindText, "Binary");
        EXPECT_EQ(entry.sourceFile, "small.magic") << "the library names the file without its folder";
        if (entry.description == "Vemorin sample, middle entry") {
            sawMiddle = true;
            EXPECT_EQ(entry.mimeType, "application/x-vemorin-middle");
            EXPECT_EQ(entry.extensions, "vmm/vmx");
            EXPECT_EQ(entry.sourceLine, 3u);
        }
    }
    // Without this flag the loop would pass even if the middle entry had never been delivered,
    // because its checks run only when the description is found.
    EXPECT_TRUE(sawMiddle);
    EXPECT_GT(entries[0].strength, entries[2].strength) << "strongest first";
}

TEST_F(MagicEngineTest, ListingNeedsACookieAndAListener)
{
    CMagicEngine withoutListener;
    ASSERT_TRUE(withoutListener.LoadLibrary());
    ASSERT_TRUE(withoutListener.Open(nullptr));
    // Here the cookie is present and only the listener is missing; after the Close below it is the
    // other way round. Both are refused without any delivery.
    EXPECT_FALSE(withoutListener.ListDatabase(StagedDatabase()));
    ASSERT_TRUE(engine_.Close());
    EXPECT_FALSE(engine_.ListDatabase(StagedDatabase()));
    EXPECT_FALSE(engine_.Identify(AnalysisItem::ForPath(StagedDatabase().c_str()), 0));
    EXPECT_EQ(listener_.Deliveries(), 0u);
}

TEST_F(MagicEngineTest, AFailingDatabaseShowsOnlyTheLibrarysText)
{
    EXPECT_FALSE(engine_.Open(folder_.Path("missing.mgc")));
    // The failed open does not fall back to the database from SetUp: the engine is left without a
    // cookie, and so without a library text to ask for.
    EXPECT_FALSE(engine_.HasCookie());
    ASSERT_EQ(listener_.errors.size(), 1u);
    EXPECT_NE(listener_.errors[0], "Error loading magic database");
    EXPECT_FALSE(listener_.errors[0].empty());
    EXPECT_EQ(engine_.GetErrorText(), std::nullopt) << "no cookie, no text";
    ASSERT_TRUE(engine_.ReportError());
    EXPECT_EQ(listener_.errors.back(), "Magic not initialized");
}

TEST_F(MagicEngineTest, CheckingLeavesTheCookieOnTheCheckedDatabase)
{
    std::string source = WriteFile("small.magic", kSmallDatabase);
    // Checking reads the textual source and keeps it loaded, so the identification below is
    // answered by the checked database without another Open.
    EXPECT_TRUE(engine_.CheckDatabase(source));
    std::string sample = WriteFile("sample.bin", kSmallSample);
    ASSERT_TRUE(engine_.Identify(AnalysisItem::ForPath(sample.c_str()), 0));
    ASSERT_EQ(listener_.matches.size(), 1u);
    EXPECT_EQ(listener_.matches[0].description, "Vemorin sample, strong entry");

    std::string broken = WriteFile("broken.magic", "0\tnosuchtype\tX\tbroken\n");
    EXPECT_FALSE(engine_.CheckDatabase(broken));
    // The reason is the check's answer, not a box of its own.
    EXPECT_TRUE(listener_.errors.empty());
    EXPECT_NE(engine_.GetErrorText().value_or("").find("broken.magic, 1: Warning: type `nosuchtype"), std::string::npos)
        << engine_.GetErrorText().value_or("(none)");
}

TEST(MagicLibraryLoadTest, AMissingLibraryAndAMissingExportAreRefusedWithTheirTexts)
{
    struct Case {
        std::string folder;
        const char* text;
    };
    std::string here = platform::ExecutableDirectory();
    // In the first folder the library is there but lacks an export, in the second there is no file
    // at all; the word "functions" in the message tells the two apart.
    for (const Case& c : {Case{here + "partial", "Error loading lib_magic64.so functions"},
                          Case{here + "no-such-folder", "Error loading lib_magic64.so"}}) {
        CRecordingListener listener;
        CMagicEngine engine;
        engine.SetListener(&listener);
        EXPECT_FALSE(engine.LoadLibrary(c.folder));
        EXPECT_EQ(listener.errors, std::vector<std::string>{c.text}) << c.folder;
        EXPECT_FALSE(engine.Library().IsLoaded());
        // After a failed load the function pointers are null again, so nothing can be called in a
        // library that was only partly usable.
        EXPECT_EQ(engine.Library().magic_open, nullptr);
        EXPECT_FALSE(engine.Open(nullptr));
        // Once loading has failed, the later text is the same for both cases, without "functions",
        // whatever the first message said.
        EXPECT_EQ(engine.GetErrorText(), std::string("Error loading lib_magic64.so"));
        EXPECT_TRUE(engine.ReportError());
        EXPECT_EQ(listener.errors.back(), "Error loading lib_magic64.so");
    }
}

TEST(MagicLibraryLoadTest, LoadsFromTheExecutablesFolderOnce)
{
    CMagicLibrary library;
    ASSERT_TRUE(library.Load());
    EXPECT_EQ(library.ModulePath(), platform::ExecutableDirectory() + "lib_magic64.so");
    // A second load succeeds without looking at the folder it is given, so the module path stays
    // the first one. Unloading is just as tolerant and may be repeated.
    EXPECT_TRUE(library.Load(platform::ExecutableDirectory() + "partial")) << "already loaded";
    EXPECT_EQ(library.ModulePath(), platform::ExecutableDirectory() + "lib_magic64.so");
    EXPECT_TRUE(library.Unload());
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_TRUE(library.Unload());
}

// The test build of the library dereferences a null pointer for inputs starting "LM64-FAULT".
struct FaultCase {
    const char* name;
    // Returns what the engine answered; every case expects false. The load case also ORs in
    // HasCookie, so it passes only if the open failed and left no cookie behind.
    std::function<bool(CMagicEngine&)> operation;
    bool identifies; // an identification names its item's fault; a listing has no item
};

// Keeps the listed test names free of the case's bytes, which change at every run.
void PrintTo(const FaultCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

// Serves as path, as buffer contents and as database name alike, because the test library looks at
// how its input begins.
const char kFaultTrigger[] = "LM64-FAULT and more";
// Ends where the code address would follow. That address depends on where the library was loaded,
// so the tests compare this text only as a prefix.
const char kFaultMessage[] =
    "Fault in the magic library: EXCEPTION_ACCESS_VIOLATION writing location 0x0000000000000000 at address 0x";

const FaultCase kFaultCases[] = {
    {"Path", [](CMagicEngine& e) { return e.Identify(AnalysisItem::ForPath(kFaultTrigger), 0); }, true},
    {"Buffer",
     [](CMagicEngine& e) { return e.Identify(AnalysisItem::ForBuffer(kFaultTrigger, sizeof kFaultTrigger), 0); }, true},
    {"Listing", [](CMagicEngine& e) { return e.Open(nullptr) && e.ListDatabase(kFaultTrigger); }, false},
    // A cookie whose load faulted has no database: the open has failed.
    {"Load", [](CMagicEngine& e) { return e.Open(kFaultTrigger) || e.HasCookie(); }, false},
};

// Keeps two engines: the one from the base with the ordinary library, and faulty_ with the
// crashing build. Both report to the same listener, so its counts cover both.
class LibraryFaultTest : public MagicEngineTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    void SetUp() override
    {
        // Has to come first, since it installs the prompt that will receive the crash box.
        MagicEngineTest::SetUp();
        faulty_.SetListener(&listener_);
        ASSERT_TRUE(faulty_.LoadLibrary(platform::ExecutableDirectory() + "faulty"));
        ASSERT_TRUE(faulty_.Open(StagedDatabase()));
    }
    CMagicEngine faulty_;
};

TEST_P(LibraryFaultTest, IsReportedAndFailsOnlyThatCall)
{
    std::string reportPath = folder_.Path("crash.dmp");
    std::string mail;
    // The answers are queued beforehand because the box comes up while the operation is still
    // running: Yes to the question, then a file name for the report, then a handler that catches
    // the mail link.
    prompt_.QueueAnswer(kIdYes);
    prompt_.QueueSaveFileName(reportPath);
    prompt_.SetOpenHandler([&](const std::string& target) {
        mail = target;
        return true;
    });

    EXPECT_FALSE(GetParam().operation(faulty_));
    const size_t messages = GetParam().identifies ? 1 : 0;
    ASSERT_EQ(listener_.itemMessages.size(), messages);
    // The message about the item, if there is one, is all that is delivered. The crash box already
    // tells the user, so a faulting open or listing adds no error text.
    EXPECT_EQ(listener_.Deliveries(), messages);
    if (GetParam().identifies) {
        EXPECT_EQ(listener_.itemMessages[0].rfind(kFaultMessage, 0), 0u) << listener_.itemMessages[0];
    }

    auto boxes = prompt_.Messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Exception");
    std::string report = ReadFile(reportPath);
    EXPECT_NE(report.find("Message: EXCEPTION_ACCESS_VIOLATION writing location 0x0000000000000000 at address 0x"),
              std::string::npos)
        << report.substr(0, 2000);
    EXPECT_NE(report.find("faulty/lib_magic64.so"), std::string::npos) << "the memory map names the library";
    EXPECT_EQ(mail.rfind("mailto:", 0), 0u);

    // The engine, its lock and the library still work.
    std::string path = WriteFile("image.png", kPng);
    // The database is opened again because the load case leaves no cookie and the listing case
    // replaced it with one that has no database.
    ASSERT_TRUE(faulty_.Open(StagedDatabase()));
    ASSERT_TRUE(faulty_.Identify(AnalysisItem::ForPath(path.c_str()), 0));
    ASSERT_EQ(listener_.matches.size(), 1u);
    EXPECT_EQ(listener_.matches[0].mimeType, "image/png");
}

INSTANTIATE_TEST_SUITE_P(Operations, LibraryFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(MagicEngineTest, AnsweringNoToAFaultStopsTheQuestions)
{
    CMagicEngine faulty;
    faulty.SetListener(&listener_);
    ASSERT_TRUE(faulty.LoadLibrary(platform::ExecutableDirectory() + "faulty"));
    ASSERT_TRUE(faulty.Open(StagedDatabase()));
    prompt_.QueueAnswer(kIdNo);
    EXPECT_FALSE(faulty.Identify(AnalysisItem::ForPath(kFaultTrigger), 0));
    EXPECT_FALSE(faulty.Identify(AnalysisItem::ForPath(kFaultTrigger), DisplayAllMatch));
    // Two faults but one box: after the No, the second fault asks nothing, and no report file is
    // requested for either.
    EXPECT_EQ(prompt_.Messages().size(), 1u);
    EXPECT_TRUE(prompt_.SaveRequests().empty());
    // Unasked, the second fault is still named to the listener.
    ASSERT_EQ(listener_.itemMessages.size(), 2u);
    EXPECT_EQ(listener_.itemMessages[1].rfind(kFaultMessage, 0), 0u) << listener_.itemMessages[1];
}

} // namespace
