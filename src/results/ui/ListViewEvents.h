#pragma once
// What the owner of a results list hears from it. Every call receives the list first; item and
// subItem are the row and column under the mouse (-1 when the point is on no row).

class CListView;

class CListViewEvents {
public:
    virtual ~CListViewEvents() = default;
    virtual void OnItemClick(CListView& /*list*/, int /*item*/, int /*subItem*/, bool /*onIcon*/) { }
    virtual void OnItemDoubleClick(CListView& /*list*/, int /*item*/, int /*subItem*/, bool /*onIcon*/) { }
    virtual void OnItemSelected(CListView& /*list*/, int /*item*/, int /*subItem*/) { }
    virtual void OnItemUnselected(CListView& /*list*/, int /*item*/, int /*subItem*/) { }
    // A context-menu command that is not one of the list's own copy and save entries.
    virtual void OnMenuCommand(CListView& /*list*/, int /*commandId*/) { }
    // Before the context menu opens; clearing show keeps it closed.
    virtual void OnBeforeContextMenu(CListView& /*list*/, int /*item*/, int /*subItem*/, bool /*onIcon*/,
                                     bool& /*show*/)
    { }
};
