#pragma once
// What a view over a CResultList hears about its changes. Each change is announced before and
// after it is made, so that an item model can bracket it the way its toolkit requires. The calls
// come on the thread that made the change, with the list lock held where the change takes it:
// a handler may read the list but must not change it, or it waits for the lock and fails.

#include <vector>

class CResultList;

class CResultListEvents {
public:
    virtual ~CResultListEvents() = default;

    virtual void OnRowsAboutToBeInserted(CResultList&, int /*first*/, int /*count*/) { }
    virtual void OnRowsInserted(CResultList&, int /*first*/, int /*count*/) { }
    virtual void OnAboutToClear(CResultList&) { }
    virtual void OnCleared(CResultList&) { }
    virtual void OnAboutToSort(CResultList&) { }
    // previousRow[i] is the index that row i had before the sort.
    virtual void OnSorted(CResultList&, const std::vector<int>& /*previousRow*/) { }
    // The sort column or direction changed (after a sort, or when the arrow was cleared).
    virtual void OnSortStateChanged(CResultList&) { }
    // Rows first to last (inclusive) may have changed their selection.
    virtual void OnSelectionChanged(CResultList&, int /*first*/, int /*last*/) { }
    virtual void OnColumnsChanged(CResultList&) { }
};
