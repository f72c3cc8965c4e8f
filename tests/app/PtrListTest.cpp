/*
 * Checks a doubly linked list of untyped item pointers and the holder that may own what such a
 * list points to. The fixture's list points into an int array of the same fixture, so its items
 * can be read back as ints and need no freeing. The Items helper walks a list both ways and is the
 * usual check after links have changed. The holder's tests use items that count their own
 * destruction or release in an int of the test, which therefore has to outlive them.
 */
#include "app/PtrList.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The items from head to tail, checked against the walk from tail to head.
std::vector<int> Items(const CPtrList& list)
{
    std::vector<int> forward, backward;
    for (PtrListNode* n = list.Head(); n != nullptr; n = n->Next())
        forward.push_back(*static_cast<int*>(n->item));
    // Inserting at the front turns the backward walk round: over 0, 1 it meets 1, then puts 0
    // before it. A Previous link left stale shows here even when the forward walk looks right.
    for (PtrListNode* n = list.Tail(); n != nullptr; n = n->Previous())
        backward.insert(backward.begin(), *static_cast<int*>(n->item));
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(forward.size(), list.Count());
    if (list.Head() != nullptr) {
        EXPECT_EQ(list.Head()->Previous(), nullptr);
        EXPECT_EQ(list.Tail()->Next(), nullptr);
    }
    return forward;
}

class PtrListTest : public ::testing::Test {
protected:
    // Each value equals its index, so an expected {1, 3} stands for &values_[1] and &values_[3].
    int values_[6] = {0, 1, 2, 3, 4, 5};
    CPtrList list_;
};

} // namespace

TEST_F(PtrListTest, InsertAfterNullMakesTheHead)
{
    PtrListNode* only = list_.InsertAfter(nullptr, &values_[1]);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(list_.Head(), only);
    EXPECT_EQ(list_.Tail(), only);
    // A second insertion after null goes in front of the present head, so the first node becomes
    // the tail and its pointer stays valid.
    list_.InsertAfter(nullptr, &values_[0]);
    EXPECT_EQ(Items(list_), (std::vector<int>{0, 1}));
    EXPECT_EQ(list_.Tail(), only);
}

TEST_F(PtrListTest, InsertAfterPlacesBehindTheNodeAndMovesTheTail)
{
    PtrListNode* first = list_.Append(&values_[1]);
    PtrListNode* last = list_.Append(&values_[3]);
    // A node with a successor gets the new one in between and the tail stays; inserting after the
    // tail, below, has to move it.
    list_.InsertAfter(first, &values_[2]);
    EXPECT_EQ(list_.Tail(), last);
    PtrListNode* newTail = list_.InsertAfter(last, &values_[4]);
    EXPECT_EQ(list_.Tail(), newTail);
    EXPECT_EQ(Items(list_), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(PtrListTest, RemoveRelinksHeadMiddleAndTail)
{
    std::vector<PtrListNode*> nodes;
    for (int& v : values_)
        nodes.push_back(list_.Append(&v));
    EXPECT_TRUE(list_.Remove(nodes[5]));
    EXPECT_EQ(list_.Tail(), nodes[4]);
    EXPECT_TRUE(list_.Remove(nodes[0]));
    EXPECT_EQ(list_.Head(), nodes[1]);
    // With 5 and 0 gone, node 2 lies between 1 and 3, so this is the case with neighbours on both
    // sides.
    EXPECT_TRUE(list_.Remove(nodes[2]));
    EXPECT_EQ(Items(list_), (std::vector<int>{1, 3, 4}));
    // Items are never the list's: they are untouched.
    EXPECT_EQ(values_[5], 5);
}

TEST_F(PtrListTest, RemovingTheOnlyNodeEmptiesTheList)
{
    PtrListNode* node = list_.Append(&values_[0]);
    EXPECT_TRUE(list_.Remove(node));
    EXPECT_EQ(list_.Head(), nullptr);
    EXPECT_EQ(list_.Tail(), nullptr);
    EXPECT_EQ(list_.Count(), 0u);
    // Head() is null by now, so this asks an empty list to remove a null node.
    EXPECT_FALSE(list_.Remove(list_.Head()));
}

TEST_F(PtrListTest, ForeignAndRemovedNodesAreRefusedSafely)
{
    CPtrList other;
    PtrListNode* foreign = other.Append(&values_[0]);
    std::vector<PtrListNode*> nodes;
    for (int i = 1; i <= 3; ++i)
        nodes.push_back(list_.Append(&values_[i]));
    ASSERT_TRUE(list_.Remove(nodes[1]));

    // The removed node is freed; a checked build reports any read of it.
    EXPECT_FALSE(list_.Remove(nodes[1]));
    EXPECT_FALSE(list_.Remove(foreign));
    EXPECT_FALSE(list_.Remove(nullptr));
    // A refused insertion returns null and must leave both lists as they were, which the two walks
    // at the end check.
    EXPECT_EQ(list_.InsertAfter(foreign, &values_[5]), nullptr);
    EXPECT_EQ(list_.InsertAfter(nodes[1], &values_[5]), nullptr);
    EXPECT_EQ(Items(list_), (std::vector<int>{1, 3}));
    EXPECT_EQ(Items(other), (std::vector<int>{0}));
}

TEST_F(PtrListTest, RemoveAllEmptiesTheList)
{
    for (int& v : values_)
        list_.Append(&v);
    EXPECT_TRUE(list_.RemoveAll());
    EXPECT_EQ(list_.Count(), 0u);
    EXPECT_EQ(list_.Head(), nullptr);
    EXPECT_EQ(list_.Tail(), nullptr);
    // An emptied list must still take new nodes.
    list_.Append(&values_[2]);
    EXPECT_EQ(Items(list_), (std::vector<int>{2}));
}

namespace {

// The destructor overrides a virtual one, so a delete through OwnedRecord still reaches the count.
// The name is long enough to need heap memory in common string implementations.
struct CountedRecord : OwnedRecord {
    explicit CountedRecord(int& destroyed) : destroyed_(destroyed) { name = std::string(100, 'n'); }
    ~CountedRecord() override { ++destroyed_; }
    int& destroyed_;
};

// Release counts without deleting the object, so the tests can keep these in a vector or on the
// stack.
class CountedReleasable : public CReleasable {
public:
    explicit CountedReleasable(int& released) : released_(released) { }
    uint32_t Release() override { return static_cast<uint32_t>(++released_); }

private:
    int& released_;
};

} // namespace

TEST(OwningPtrListTest, DestroyingTheHolderDeletesEveryOwnedRecord)
{
    int destroyed = 0;
    {
        COwningPtrList holder(COwningPtrList::kOwnsItems);
        for (int i = 0; i < 5; ++i)
            ASSERT_NE(holder.Append(new CountedRecord(destroyed)), nullptr);
        EXPECT_EQ(holder.List().Count(), 5u);
    }
    EXPECT_EQ(destroyed, 5);
}

TEST(OwningPtrListTest, ReleasingHolderReleasesInsteadOfDeleting)
{
    int released = 0;
    // The three copies share one reference, so their releases add up in the same counter.
    std::vector<CountedReleasable> items(3, CountedReleasable(released));
    COwningPtrList holder(COwningPtrList::kOwnsItems | COwningPtrList::kReleaseItems);
    for (CountedReleasable& item : items)
        holder.Append(&item);
    EXPECT_TRUE(holder.RemoveAll());
    EXPECT_EQ(released, 3);
    EXPECT_EQ(holder.List().Head(), nullptr);
}

TEST(OwningPtrListTest, AHolderThatDoesNotOwnLeavesItemsAlone)
{
    int destroyed = 0, released = 0;
    CountedRecord record(destroyed);
    CountedReleasable releasable(released);
    {
        COwningPtrList holder(0);
        holder.Append(&record);
        holder.Append(&releasable);
    }
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(released, 0);
}

TEST(OwningPtrListTest, ItemsThatDoNotSuitTheFlagsAreRefused)
{
    int destroyed = 0, released = 0;
    CountedRecord record(destroyed);
    CountedReleasable releasable(released);
    COwningPtrList deleting(COwningPtrList::kOwnsItems);
    COwningPtrList releasing(COwningPtrList::kOwnsItems | COwningPtrList::kReleaseItems);
    // An item's kind must match the way the holder would dispose of it; a mismatch gives a null
    // node and adds nothing to the count.
    EXPECT_EQ(deleting.Append(&releasable), nullptr);
    EXPECT_EQ(releasing.Append(&record), nullptr);
    EXPECT_EQ(deleting.List().Count() + releasing.List().Count(), 0u);
}
