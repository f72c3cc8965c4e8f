/*
 * Exercises CResultList as a whole: where rows land, which texts and records come back, how the
 * selection moves, and what is announced to a CResultListEvents listener. Most tests share a
 * fixture with six columns, and the record cases build a list of their own. RecordingEvents turns
 * each callback into a line of text, so the order of announcements can be compared as one vector.
 * The lock tests set the wait to zero, so that a change which cannot get the lock fails at once.
 * One test inserts from several threads while the main thread reads.
 */
#include "results/ResultList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <thread>

namespace {

// Fills the first two columns and leaves the other four texts empty.
ListRowTexts Texts(const std::string& name, const std::string& description = {})
{
    return {name, description, "", "", "", ""};
}

// Most entries include the row count read inside the callback. That shows whether the callback
// came before or after the change: the first append logs "rows 0" and then "rows 1".
class RecordingEvents : public CResultListEvents {
public:
    void OnRowsAboutToBeInserted(CResultList& list, int first, int count) override
    {
        Log("about-insert " + std::to_string(first) + " " + std::to_string(count) + " rows " +
            std::to_string(list.GetItemCount()));
    }
    void OnRowsInserted(CResultList& list, int first, int count) override
    {
        Log("inserted " + std::to_string(first) + " " + std::to_string(count) + " rows " +
            std::to_string(list.GetItemCount()));
        // Tries to change the list while the insertion is still being announced. A success would
        // announce itself and lead back here, so the test depends on the call failing.
        if (insertFromHandler)
            nestedResult = list.AppendItem(Texts("nested"), kRowKindMatch);
    }
    void OnAboutToClear(CResultList& list) override { Log("about-clear rows " + std::to_string(list.GetItemCount())); }
    void OnCleared(CResultList& list) override { Log("cleared rows " + std::to_string(list.GetItemCount())); }
    void OnAboutToSort(CResultList&) override { Log("about-sort"); }
    void OnSorted(CResultList&, const std::vector<int>& previousRow) override
    {
        std::string text = "sorted";
        for (int row : previousRow)
            text += " " + std::to_string(row);
        Log(text);
    }
    void OnSortStateChanged(CResultList& list) override { Log("sort-state " + std::to_string(list.GetSortColumn())); }
    void OnSelectionChanged(CResultList&, int first, int last) override
    {
        Log("selection " + std::to_string(first) + " " + std::to_string(last));
    }

    void Log(const std::string& entry) { log.push_back(entry); }

    std::vector<std::string> log;
    bool insertFromHandler = false;
    // Starts at 0, which is a valid row index, so a later -1 proves that the nested insertion was
    // tried and refused.
    int nestedResult = 0;
};

class ResultListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* title : {"Name", "Description", "Type", "Extension", "Encoding", "Path"})
            list.AddColumn(title, 100);
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int row = 0; row < list.GetItemCount(); ++row)
            names.push_back(list.GetItemText(row, 0));
        return names;
    }

    CResultList list;
};

TEST_F(ResultListTest, AppendsAndInsertsAtIndex)
{
    EXPECT_EQ(list.AppendItem(Texts("a"), kRowKindMatch), 0);
    EXPECT_EQ(list.AppendItem(Texts("b"), kRowKindMatch), 1);
    // Database entries go to the top, so the last one delivered comes first.
    EXPECT_EQ(list.InsertItem(Texts("c"), 0, kRowKindDatabaseEntry), 0);
    EXPECT_EQ(list.InsertItem(Texts("d"), 2, kRowKindMatch), 2);
    // An index past the end appends, so 99 becomes row 4, while the negative index below is
    // refused and adds nothing.
    EXPECT_EQ(list.InsertItem(Texts("e"), 99, kRowKindMatch), 4);
    EXPECT_EQ(list.InsertItem(Texts("f"), -1, kRowKindMatch), -1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"c", "a", "d", "b", "e"}));
}

// Insertions at the top reuse free slots before the rows; mixed with others they must still land
// where a plain sequence would put them.
TEST_F(ResultListTest, MixedInsertionsLandWhereAskedFor)
{
    std::vector<std::string> expected;
    for (int i = 0; i < 600; ++i) {
        const int count = static_cast<int>(expected.size());
        // Takes turns between the top, the end and a place inside. No row is removed, so count
        // equals i, and from i = 8 on the third choice lands six rows before the end: 8 * 7 = 56,
        // and 56 % 9 = 2 with 8 rows present.
        const int index = i % 3 == 0 ? 0 : i % 3 == 1 ? count : (i * 7) % (count + 1);
        const std::string name = std::to_string(i);
        ASSERT_EQ(list.InsertItem(Texts(name), index, kRowKindMatch), index);
        expected.insert(expected.begin() + index, name);
        // Sorts once in the middle, so the later insertions work on rows that a sort has
        // rearranged. They still go to the index asked for and not to a sorted place. The names
        // are unique and compared as text, "10" before "2", so std::sort gives the one possible
        // order.
        if (i == 300) {
            ASSERT_TRUE(list.SortByColumn(0));
            std::sort(expected.begin(), expected.end());
        }
    }
    EXPECT_EQ(Names(), expected);
}

TEST_F(ResultListTest, KeepsKindReferenceAndSerialOfEveryRow)
{
    int item = 0;
    list.AppendItem({"n", "d", "t", "x", "e", "/p"}, kRowKindMatch | kRowKindPeResource, &item);
    // Inserted at the top, which moves the first item to row 1. The serial counts insertions and
    // not positions, so this row 0 has serial 1.
    list.InsertItem(Texts("first"), 0, kRowKindMessage);

    uint64_t kind = 0;
    void* userData = nullptr;
    ASSERT_TRUE(list.GetItemData(1, &kind, &userData));
    EXPECT_EQ(kind, kRowKindMatch | kRowKindPeResource);
    EXPECT_EQ(userData, &item);
    ListItemData data;
    ASSERT_TRUE(list.GetItemRecord(0, data));
    EXPECT_EQ(data.serial, 1u);
    EXPECT_EQ(data.userData, nullptr);
    EXPECT_EQ(list.GetItemText(1, 5), "/p");

    // Row 0 exists, so the missing kind pointer alone makes this fail. The user data pointer may
    // be null, as other calls here show.
    EXPECT_FALSE(list.GetItemData(0, nullptr, nullptr));
    EXPECT_FALSE(list.GetItemData(2, &kind, nullptr));
    // A row or column out of range gives an empty text, so an empty result does not prove that the
    // cell exists.
    EXPECT_EQ(list.GetItemText(2, 0), "");
    EXPECT_EQ(list.GetItemText(0, 6), "");
}

// Every record comes back exactly as it was given, also those that do not fit the small form
// most rows are kept in, and also after a sort has moved the rows.
struct RecordCase {
    const char* name;
    uint64_t kind;
    MatchRule rule;
};

void PrintTo(const RecordCase& test, std::ostream* out)
{
    *out << test.name;
}

class ResultListRecordTest : public ::testing::TestWithParam<RecordCase> { };

// The record under test is appended second under the smaller name, so the sort moves it from row 1
// to row 0. Its serial must stay 1, and the plain row beside it must not pick up any of its rule.
TEST_P(ResultListRecordTest, ComesBackAsGiven)
{
    CResultList list;
    list.AddColumn("Name", 100);
    int item = 0;
    const RecordCase& param = GetParam();
    list.AppendItem(Texts("b"), kRowKindNoMatch);
    list.AppendItem(Texts("a"), param.kind, &item, param.rule);
    ASSERT_TRUE(list.SortByColumn(0));

    ListItemData data;
    ASSERT_TRUE(list.GetItemRecord(0, data));
    EXPECT_EQ(data.kind, param.kind);
    EXPECT_EQ(data.userData, &item);
    EXPECT_EQ(data.serial, 1u);
    // Both sides are const char*, so this compares addresses. The list has to give back the
    // pointer it was given, not a copy of the text.
    EXPECT_EQ(data.rule.sourceFile, param.rule.sourceFile);
    EXPECT_EQ(data.rule.strength, param.rule.strength);
    EXPECT_EQ(data.rule.line, param.rule.line);
    EXPECT_EQ(data.rule.origin, param.rule.origin);
    ASSERT_TRUE(list.GetItemRecord(1, data));
    EXPECT_EQ(data.kind, kRowKindNoMatch);
    EXPECT_EQ(data.rule.sourceFile, nullptr);
}

// Some cases stand on both sides of a limit: kind 0x7F with a mark and kind 0x80, strength
// UINT32_MAX and 1 << 40. The expectation is the same for all, so a row must not show in which
// form it was kept.
INSTANTIATE_TEST_SUITE_P(
    Records, ResultListRecordTest,
    ::testing::Values(
        RecordCase{"MatchWithItsRule", kRowKindMatch, {"elf", 80, 1234, kRuleOriginDatabase}},
        RecordCase{"ResourceRow", kRowKindOneOfSeveral | kRowKindPeResource, {}},
        RecordCase{"MismatchedArchiveMember",
                   kRowKindMatch | kRowKindArchiveMember | kRowKindMismatch,
                   {"images", 200, 494, kRuleOriginDatabase}},
        RecordCase{"TextCheckOfAMember", kRowKindMessage | kRowKindTextCheck | kRowKindArchiveMember, {}},
        RecordCase{"EveryMark",
                   kRowKindOneOfSeveral | kRowKindPeResource | kRowKindArchiveMember | kRowKindMismatch |
                       kRowKindTextCheck,
                   {"elf", 80, 7, kRuleOriginBuiltIn}},
        RecordCase{"BuiltInTest", kRowKindMatch, {nullptr, 0, 0, kRuleOriginBuiltIn}},
        RecordCase{"LargestSmallKind", 0x7F | kRowKindPeResource, {"x", UINT32_MAX, UINT32_MAX, kRuleOriginDatabase}},
        RecordCase{"KindBeyondTheKnownBits", 0x123456789ABCull, {"elf", 80, 7, kRuleOriginDatabase}},
        RecordCase{"KindAboveTheSmallRange", 0x80, {}},
        RecordCase{"StrengthBeyond32Bits", kRowKindMatch, {"elf", 1ull << 40, 7, kRuleOriginDatabase}},
        RecordCase{"OriginBeyondTheKnown", kRowKindMatch, {"elf", 80, 7, 9}}),
    [](const auto& test) { return std::string(test.param.name); });

// A list can meet more source-file names than its small records number: each row still gives
// back the very name it was given.
TEST_F(ResultListTest, EveryRuleKeepsItsOwnSourceFile)
{
    // More than the 65536 values that a 16-bit number can tell apart.
    constexpr int kFiles = 70000;
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i)
        names.push_back("file" + std::to_string(i));
    // All names are in place before the first c_str(). Growing the vector later could move the
    // strings and leave the list with pointers to freed memory.
    for (int i = 0; i < kFiles; ++i)
        list.AppendItem(Texts(names[i]), kRowKindMatch, nullptr, {names[i].c_str(), 1, 1, kRuleOriginDatabase});
    // A name seen long before, given again after all the others, must come back as the same
    // pointer. It is the extra row that makes the loop below run up to and including kFiles.
    list.AppendItem(Texts("again"), kRowKindMatch, nullptr, {names[5].c_str(), 1, 1, kRuleOriginDatabase});
    for (int row = 0; row <= kFiles; ++row) {
        ListItemData data;
        ASSERT_TRUE(list.GetItemRecord(row, data));
        ASSERT_EQ(data.rule.sourceFile, names[row < kFiles ? row : 5].c_str()) << row;
    }
}

// Texts of every length come back byte for byte: empty ones, lengths that need one, two or three
// bytes to write down, a row larger than the blocks rows are packed in, and the rows after it.
TEST_F(ResultListTest, TextsOfEveryLengthComeBackWhole)
{
    // Each byte is the one before plus 7, wrapping at 256. As 7 is odd, the pattern repeats only
    // after 256 bytes and includes zero bytes, so shifted or shortened texts do not compare equal.
    const auto text = [](size_t length, char seed) {
        std::string bytes(length, '\0');
        for (size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<char>(seed + i * 7);
        return bytes;
    };
    std::vector<ListRowTexts> given;
    // 127 and 16383 are the largest numbers that fit in 7 and 14 bits, and 128 and 16384 are the
    // next ones. The last size is 3 MiB.
    for (size_t large : {size_t{0}, size_t{127}, size_t{128}, size_t{16383}, size_t{16384}, size_t{3} << 20}) {
        for (int copy = 0; copy < 3; ++copy) {
            // The row number serves as the seed, so the 18 rows differ even where their lengths
            // are the same.
            const auto seed = static_cast<char>(given.size());
            given.push_back({text(large, seed), "", text(1, seed), text(200, seed), text(large / 2, seed), "/p"});
        }
    }
    // All rows are stored before any is read back, so damage that a later row does to an earlier
    // one would be seen.
    for (const ListRowTexts& texts : given)
        ASSERT_NE(list.AppendItem(texts, kRowKindMatch), -1);
    ASSERT_EQ(list.GetItemCount(), static_cast<int>(given.size()));
    for (size_t row = 0; row < given.size(); ++row) {
        for (int column = 0; column < kRowTextCount; ++column)
            ASSERT_EQ(list.GetItemText(static_cast<int>(row), column), given[row][column]) << row << " " << column;
    }
}

TEST_F(ResultListTest, ClearRestartsSerialsButKeepsSortStateUntilIndicatorCleared)
{
    list.AppendItem(Texts("b"), kRowKindMatch);
    list.AppendItem(Texts("a"), kRowKindMatch);
    ASSERT_TRUE(list.SortByColumn(0));
    ASSERT_TRUE(list.Clear());
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetSortColumn(), 0);

    // The serial of this row is 0 again, because Clear restarts the count. The sort column
    // outlives Clear until ClearSortIndicator resets it to -1.
    list.AppendItem(Texts("c"), kRowKindMatch);
    ListItemData data;
    ASSERT_TRUE(list.GetItemRecord(0, data));
    EXPECT_EQ(data.serial, 0u);

    list.ClearSortIndicator();
    EXPECT_EQ(list.GetSortColumn(), -1);
    EXPECT_EQ(list.GetSortArrow(0), SortArrow::None);
}

TEST_F(ResultListTest, SelectionIsPerRow)
{
    EXPECT_EQ(list.GetFirstSelected(), -1);
    for (const char* name : {"a", "b", "c", "d"})
        list.AppendItem(Texts(name), kRowKindMatch);
    EXPECT_EQ(list.GetFirstSelected(), -1);

    list.SetSelected(3, true);
    list.SetSelected(1, true);
    // The first selected row is the lowest one, not the one selected earliest: row 3 was set
    // before row 1.
    EXPECT_EQ(list.GetFirstSelected(), 1);
    EXPECT_FALSE(list.IsSelected(2));

    list.SelectOnly(2);
    EXPECT_EQ(list.GetFirstSelected(), 2);
    EXPECT_FALSE(list.IsSelected(3));

    ASSERT_TRUE(list.SelectAll());
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(list.IsSelected(row));
    list.ClearSelection();
    EXPECT_EQ(list.GetFirstSelected(), -1);
}

// The selection travels with the rows through a sort, and a clear leaves none behind.
TEST_F(ResultListTest, SelectionFollowsSortsAndEndsWithClear)
{
    for (const char* name : {"d", "c", "b", "a"})
        list.AppendItem(Texts(name), kRowKindMatch);
    // Selects "d" and "b". Sorting gives a, b, c, d, so the selected rows are 1 and 3 afterwards.
    list.SetSelected(0, true);
    list.SetSelected(2, true);
    ASSERT_TRUE(list.SortByColumn(0));
    EXPECT_EQ(list.GetFirstSelected(), 1);
    EXPECT_TRUE(list.IsSelected(3));

    list.SelectOnly(0);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(list.IsSelected(row), row == 0) << row;

    // SelectOnly has to undo a full selection as well as single marks, wherever the remaining row
    // is.
    ASSERT_TRUE(list.SelectAll());
    list.SelectOnly(3);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(list.IsSelected(row), row == 3) << row;

    // Clears while all rows are selected. The new rows take the same indexes and must not inherit
    // the old marks.
    ASSERT_TRUE(list.SelectAll());
    ASSERT_TRUE(list.Clear());
    for (const char* name : {"x", "y"})
        list.AppendItem(Texts(name), kRowKindMatch);
    EXPECT_EQ(list.GetFirstSelected(), -1);
    list.SetSelected(1, true);
    list.SelectOnly(0);
    EXPECT_FALSE(list.IsSelected(1));
    list.ClearSelection();
    EXPECT_EQ(list.GetFirstSelected(), -1);
}

TEST_F(ResultListTest, AnnouncesEveryChangeBeforeAndAfter)
{
    RecordingEvents events;
    list.SetEvents(&events);
    list.AppendItem(Texts("a"), kRowKindMatch);
    list.InsertItem(Texts("b"), 0, kRowKindMatch);
    list.SetSelected(1, true);
    // Row 1 is already selected, so this call changes nothing and the expected log has no second
    // "selection 1 1".
    list.SetSelected(1, true);
    list.SortByColumn(0);
    // The sort moved the selected "a" to row 0. Choosing row 1 changes both rows, so one
    // notification covers the range 0 to 1.
    list.SelectOnly(1);
    // Row 1 is selected at this point, yet the expected log has no selection entry for the clear.
    // Listeners have to take "cleared" to mean that the selection is gone too.
    list.Clear();
    list.ClearSortIndicator();

    EXPECT_EQ(events.log, (std::vector<std::string>{"about-insert 0 1 rows 0", "inserted 0 1 rows 1",
                                                    "about-insert 0 1 rows 1", "inserted 0 1 rows 2", "selection 1 1",
                                                    "about-sort", "sorted 1 0", "sort-state 0", "selection 0 1",
                                                    "about-clear rows 2", "cleared rows 0", "sort-state -1"}));
}

TEST_F(ResultListTest, SortCarriesKindAndSelectionWithTheRow)
{
    list.AppendItem(Texts("b"), kRowKindMessage);
    list.AppendItem(Texts("a"), kRowKindMatch);
    // Selects "b", which the sort moves to row 1. Both its kind and its mark are looked for there.
    list.SetSelected(0, true);
    ASSERT_TRUE(list.SortByColumn(0));
    uint64_t kind = 0;
    ASSERT_TRUE(list.GetItemData(1, &kind, nullptr));
    EXPECT_EQ(kind, kRowKindMessage);
    EXPECT_EQ(list.GetFirstSelected(), 1);
}

// Everything that holds the lock fails cleanly and changes nothing while another holder has it.
TEST_F(ResultListTest, BusyLockFailsWithoutChangingAnything)
{
    list.AppendItem(Texts("b"), kRowKindMatch);
    list.AppendItem(Texts("a"), kRowKindMatch);
    RecordingEvents events;
    list.SetEvents(&events);
    list.SetLockWait(std::chrono::milliseconds(0));
    // The test's own thread can play the other holder because the lock is not recursive: the calls
    // below are refused as they would be for a second thread.
    ASSERT_TRUE(list.GetLock().Acquire());

    EXPECT_EQ(list.AppendItem(Texts("c"), kRowKindMatch), -1);
    EXPECT_FALSE(list.SortByColumn(0));
    EXPECT_FALSE(list.Clear());
    EXPECT_FALSE(list.SelectAll());
    // Has to come before the last sort, which needs the lock to succeed.
    list.GetLock().Release();

    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(list.GetSortColumn(), -1);
    EXPECT_EQ(list.GetFirstSelected(), -1);
    // The refused changes announce nothing, not even that they are about to begin, so a listener
    // is not left waiting for the second half of a pair.
    EXPECT_TRUE(events.log.empty());
    // The failed sort did not flip the direction of the next one.
    ASSERT_TRUE(list.SortByColumn(0));
    EXPECT_TRUE(list.IsSortAscending());
}

// The lock is not recursive: a change made from inside a notification fails instead of
// deadlocking or changing the rows under the change in progress.
TEST_F(ResultListTest, ChangeFromInsideANotificationFails)
{
    RecordingEvents events;
    events.insertFromHandler = true;
    list.SetEvents(&events);
    // The nested insertion meets a lock held by its own thread. With no wait it gives up at once,
    // as waiting could not free the lock.
    list.SetLockWait(std::chrono::milliseconds(0));
    EXPECT_EQ(list.AppendItem(Texts("a"), kRowKindMatch), 0);
    EXPECT_EQ(events.nestedResult, -1);
    EXPECT_EQ(list.GetItemCount(), 1);
}

TEST_F(ResultListTest, ConcurrentInsertersLoseNoRow)
{
    constexpr int kThreads = 4;
    constexpr int kRows = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kRows; ++i)
                list.AppendItem(Texts(std::to_string(t) + "/" + std::to_string(i)), kRowKindMatch);
        });
    }
    // Reading while the rows grow must see whole rows only.
    for (int i = 0; i < kRows; ++i) {
        // Rows are only added during this loop, so count - 1 stays a valid row even if others
        // arrive between the two calls.
        const int count = list.GetItemCount();
        if (count > 0) {
            EXPECT_FALSE(list.GetItemText(count - 1, 0).empty());
        }
    }
    for (std::thread& thread : threads)
        thread.join();

    // The threads do not check what AppendItem returns. A refused insertion would show here as a
    // missing row.
    ASSERT_EQ(list.GetItemCount(), kThreads * kRows);
    std::set<uint32_t> serials;
    std::set<std::string> names;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        ListItemData data;
        ASSERT_TRUE(list.GetItemRecord(row, data));
        serials.insert(data.serial);
        names.insert(list.GetItemText(row, 0));
    }
    // 8000 different serials with 7999 as the largest leave just one possibility: each number from
    // 0 to 7999 was given out once, without gap or repeat.
    EXPECT_EQ(serials.size(), static_cast<size_t>(kThreads * kRows));
    EXPECT_EQ(*serials.rbegin(), static_cast<uint32_t>(kThreads * kRows - 1));
    EXPECT_EQ(names.size(), static_cast<size_t>(kThreads * kRows));
}

TEST_F(ResultListTest, ColumnsCanBeRenamedAndAdded)
{
    list.SetColumnTitle(0, "Strength");
    // Index 9 is past the six columns, so this adds one column at the next free index, 6, and
    // leaves no gap up to 9. It gets the default width.
    list.SetColumnTitle(9, "Extra");
    EXPECT_EQ(list.GetColumnTitle(0), "Strength");
    ASSERT_EQ(list.GetColumnCount(), 7);
    EXPECT_EQ(list.GetColumnTitle(6), "Extra");
    EXPECT_EQ(list.GetColumnWidth(6), CResultList::kDefaultColumnWidth);
    // Zero is an accepted width and is stored as given, while a column that does not exist is
    // refused and not added.
    EXPECT_TRUE(list.SetColumnWidth(6, 0));
    EXPECT_EQ(list.GetColumnWidth(6), 0);
    EXPECT_FALSE(list.SetColumnWidth(7, 10));
}

} // namespace
