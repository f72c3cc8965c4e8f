#pragma once
// The results list on screen: a table view over a CResultList through CResultListModel. It
// colours every cell as the store says (kind colours, alternating rows), sorts by header click
// with the arrow on the sorted column, keeps every visible column at least 5 pixels wide, keeps
// hidden (zero-width) columns closed, lets the user reorder columns, and offers a context menu
// whose own entries copy and save the rows; other entries, which the owner inserts before them,
// reach the owner through CListViewEvents. Search and export work on the store, on the rows
// shown: with the mismatch filter on, search, Select All, the copies and "Save Selected" never
// reach a hidden row, and "Save All", which saves every row, says so in its entry.
//
// Tab and Shift+Tab leave the list (arrows move inside it); the Menu key and Shift+F10 open
// the context menu at the current row.
//
// The selection lives in the store (searches and exports read it there); the view's selection
// follows it both ways.

#include "results/ListSearch.h"
#include "results/ResultList.h"
#include "results/ui/ListViewEvents.h"
#include "results/ui/PopupMenu.h"

#include <QTableView>

#include <memory>
#include <string>
#include <string_view>

class CResultListModel;

class CListView : public QTableView {
    Q_OBJECT
public:
    static constexpr int kMinimumColumnWidth = 5;
    static constexpr const char* kSaveAllText = "Save All";
    static constexpr const char* kSaveAllHiddenTooText = "Save All (hidden rows too)";

    // The store must outlive the view; events is not owned and may be null.
    CListView(CResultList& list, CListViewEvents* events, QWidget* parent = nullptr);
    ~CListView() override;

    CResultList& List() const { return list_; }
    CResultListModel& Model() const { return *model_; }
    CPopupMenu& ContextMenu() { return contextMenu_; }
    int CopySelectedId() const { return copySelectedId_; }
    int CopyAllId() const { return copyAllId_; }
    int SaveSelectedId() const { return saveSelectedId_; }
    int SaveAllId() const { return saveAllId_; }

    void AddColumn(const std::string& title, int width);
    // A column past the last one is added, 100 pixels wide.
    void SetColumnTitle(int index, const std::string& title);
    bool SetColumnWidth(int index, int width);
    int GetColumnCount() const;

    int InsertItem(ListRowTexts texts, int index, uint64_t kind, void* userData = nullptr);
    bool Clear();
    // Gives the list the focus and selects every row.
    bool SelectAll();
    int GetFirstSelected() const;
    bool GetItemData(int index, uint64_t* kind, void** userData) const;
    std::string GetItemText(int row, int column) const;

    // The copy and save entries' icons.
    void SetMenuIcons();
    // The header-click sort; false when header sorting is off or the sort failed.
    bool SortByColumn(int column);
    void ClearSortIndicator();
    // Tracks the context menu at a global position and acts on the choice; returns it.
    int ShowContextMenu(const QPoint& globalPosition);
    // Acts on an entry of the context menu as if it had been chosen there (the menu bar carries
    // the same entries); 0 does nothing.
    void ChooseMenuCommand(int id);
    // Where the keyboard opens the context menu: below the current row's focus cell, or at the
    // top of the rows when there is none; global coordinates.
    QPoint KeyboardMenuPosition() const;
    // The sort of a click on the header of column (the owner hears of it first).
    void SortAsHeaderClick(int column);

    // A found row becomes the only selected row, gets the focus mark and is scrolled into view.
    bool Find(SearchStep step, std::string_view text, int column, bool useRegularExpression);

    bool CopyAsText(bool selectedOnly);
    // Asks for a file name; true when the user cancelled or the file was saved.
    bool SaveAs(bool selectedOnly);
    bool SaveToFile(const std::string& path, bool selectedOnly);

    void SetContextMenuEnabled(bool enabled) { contextMenuEnabled_ = enabled; }
    void SetHeaderSortEnabled(bool enabled) { headerSortEnabled_ = enabled; }
    void SetItemChangedEventsEnabled(bool enabled) { itemChangedEventsEnabled_ = enabled; }
    // Hides every row but those of files whose name lies about their content, also the rows
    // that arrive later, and unselects the hidden ones; the store keeps them all.
    void SetMismatchesOnly(bool on);
    // The row is not hidden by the mismatch filter.
    bool IsRowShown(int row) const;
    bool MismatchesOnly() const { return mismatchesOnly_; }

public slots:
    void selectAll() override;

signals:
    // A header was clicked and is about to be sorted by: the owner may set the sort kind.
    void HeaderSortRequested(int column);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void OnHeaderClicked(int column);
    void OnSectionResized(int column, int oldWidth, int newWidth);
    void ApplyColumnWidths();
    void ApplySortArrow();
    void ApplyStoreSelection(int first, int last);
    void RevealSelection();
    void ApplyRowFilter(int first, int last);
    void DeselectHiddenRows();
    CListSearch Search();

    CResultList& list_;
    CListViewEvents* events_;
    std::unique_ptr<CResultListModel> model_;
    CPopupMenu contextMenu_;
    int copySelectedId_ = 0;
    int copyAllId_ = 0;
    int saveSelectedId_ = 0;
    int saveAllId_ = 0;
    bool contextMenuEnabled_ = true;
    bool headerSortEnabled_ = true;
    bool itemChangedEventsEnabled_ = true;
    bool applyingWidths_ = false;
    bool applyingSelection_ = false;
    bool mismatchesOnly_ = false;
    bool rowsHidden_ = false;
};
