#include "app/PtrList.h"

#include <new>

CPtrList::~CPtrList()
{
    RemoveAll();
}

PtrListNode* CPtrList::Append(void* item)
{
    return InsertAfter(tail_, item);
}

PtrListNode* CPtrList::InsertAfter(PtrListNode* after, void* item)
{
    // Positions are checked like removals, so that a stray node cannot splice two lists.
    if (after != nullptr && !Contains(after))
        return nullptr;
    auto* node = new (std::nothrow) PtrListNode;
    if (node == nullptr)
        return nullptr;
    node->item = item;
    if (head_ == nullptr) {
        head_ = tail_ = node;
    } else if (after == nullptr) {
        node->next_ = head_;
        head_->previous_ = node;
        head_ = node;
    } else {
        node->previous_ = after;
        node->next_ = after->next_;
        if (after->next_ != nullptr)
            after->next_->previous_ = node;
        else
            tail_ = node;
        after->next_ = node;
    }
    ++count_;
    return node;
}

bool CPtrList::Remove(PtrListNode* node)
{
    if (node == nullptr || !Contains(node))
        return false;
    if (node->previous_ != nullptr)
        node->previous_->next_ = node->next_;
    else
        head_ = node->next_;
    if (node->next_ != nullptr)
        node->next_->previous_ = node->previous_;
    else
        tail_ = node->previous_;
    delete node;
    --count_;
    return true;
}

bool CPtrList::RemoveAll()
{
    while (head_ != nullptr)
        Remove(head_);
    return true;
}

// A foreign or freed node must not be read, so membership is decided by comparing addresses
// only: the ends at once, other nodes by a walk. Removals in this program take the head.
bool CPtrList::Contains(const PtrListNode* node) const
{
    if (node == head_ || node == tail_)
        return node != nullptr;
    for (const PtrListNode* n = head_; n != nullptr; n = n->next_)
        if (n == node)
            return true;
    return false;
}

COwningPtrList::COwningPtrList(uint32_t flags) : flags_(flags)
{ }

COwningPtrList::~COwningPtrList()
{
    RemoveAll();
}

PtrListNode* COwningPtrList::Append(OwnedRecord* record)
{
    return Releases() ? nullptr : list_.Append(record);
}

PtrListNode* COwningPtrList::Append(CReleasable* item)
{
    return Owns() && !Releases() ? nullptr : list_.Append(item);
}

bool COwningPtrList::RemoveAll()
{
    while (PtrListNode* head = list_.Head()) {
        void* item = head->item;
        list_.Remove(head);
        if (!Owns() || item == nullptr)
            continue;
        if (Releases())
            static_cast<CReleasable*>(item)->Release();
        else
            delete static_cast<OwnedRecord*>(item);
    }
    return list_.Count() == 0;
}
