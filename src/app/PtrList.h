#pragma once
// A doubly linked list of untyped pointers, without a lock: one thread at a time, and lists
// change threads only by being handed over whole. The list never owns its items; COwningPtrList
// does.

#include <cstddef>
#include <cstdint>
#include <string>

class CPtrList;

class PtrListNode {
public:
    void* item = nullptr;

    PtrListNode* Next() const { return next_; }
    PtrListNode* Previous() const { return previous_; }

private:
    friend class CPtrList;
    PtrListNode* next_ = nullptr;
    PtrListNode* previous_ = nullptr;
};

class CPtrList {
public:
    CPtrList() = default;
    CPtrList(const CPtrList&) = delete;
    CPtrList& operator=(const CPtrList&) = delete;

    virtual ~CPtrList();
    // Null when the node cannot be allocated; the list is then unchanged.
    virtual PtrListNode* Append(void* item);
    // Behind `after`, or as the new head when `after` is null.
    virtual PtrListNode* InsertAfter(PtrListNode* after, void* item);
    // Unlinks and frees the node; the item is left alone. Refuses (false) a null node, a node
    // of another list and a node already removed, without touching the memory it points to.
    virtual bool Remove(PtrListNode* node);
    virtual bool RemoveAll();

    PtrListNode* Head() const { return head_; }
    PtrListNode* Tail() const { return tail_; }
    uint64_t Count() const { return count_; }

private:
    bool Contains(const PtrListNode* node) const;

    uint64_t count_ = 0;
    PtrListNode* head_ = nullptr;
    PtrListNode* tail_ = nullptr;
};

// Items that an owning holder releases instead of deleting (reference-counted objects).
class CReleasable {
public:
    virtual uint32_t Release() = 0;

protected:
    virtual ~CReleasable() = default;
};

// Items that an owning holder deletes: records that start with their name (the tallies of
// name-and-count records derive from it).
struct OwnedRecord {
    virtual ~OwnedRecord() = default;
    std::string name;
};

class COwningPtrList {
public:
    static constexpr uint32_t kOwnsItems = 0x1;
    static constexpr uint32_t kReleaseItems = 0x2;

    explicit COwningPtrList(uint32_t flags);
    COwningPtrList(const COwningPtrList&) = delete;
    COwningPtrList& operator=(const COwningPtrList&) = delete;
    virtual ~COwningPtrList();

    // Items enter through these, so that each is later deleted or released as what it is; one
    // that does not suit the flags is refused with null. On null the caller keeps the item.
    PtrListNode* Append(OwnedRecord* record);
    PtrListNode* Append(CReleasable* item);

    // Removes every node, deleting or releasing the items when the holder owns them.
    virtual bool RemoveAll();

    uint32_t Flags() const { return flags_; }
    // For walking from Head(); items are OwnedRecord* or CReleasable* as appended.
    const CPtrList& List() const { return list_; }

private:
    bool Owns() const { return (flags_ & kOwnsItems) != 0; }
    bool Releases() const { return Owns() && (flags_ & kReleaseItems) != 0; }

    uint32_t flags_;
    CPtrList list_;
};
