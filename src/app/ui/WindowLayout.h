#pragma once
// The main window's layout across starts: its frame (and whether it was maximised), the results
// list's column widths, the split between the list and the rule pane, and whether the pane shows.
// Restore puts what the window state holds on the widgets, Keep takes it back into the state; the
// window saves the state's file.
//
// A window with no kept frame, or one that would lie off every screen, opens at a share of the
// screen's available area, centred. The list's last column takes the width the others leave; the
// user still sizes every column. Widths are those of the results columns: the database listing
// puts its own on two columns, and leaving it gives the results theirs back.
//
// The rule pane collapses by its splitter handle or SetRulePaneShown, and opens again at the
// height it had.

#include <QObject>
#include <QRect>

#include <vector>

class CListView;
class CWindowState;
class QSplitter;
class QWidget;

class CWindowLayout : public QObject {
    Q_OBJECT
public:
    // The share of the available area a first window takes, within the bounds below (never
    // more than the area itself).
    static constexpr double kScreenShare = 0.7;
    static constexpr int kMinimumWidth = 640;
    static constexpr int kMinimumHeight = 400;
    static constexpr int kMaximumWidth = 1800;
    static constexpr int kMaximumHeight = 1100;
    // Of a kept frame, at least this much must lie on a screen.
    static constexpr int kVisibleEdge = 64;
    static constexpr int kPaneHeight = 130;

    // None is owned; all must outlive the layout. The splitter holds the list, then the pane.
    CWindowLayout(QWidget& window, CListView& list, QSplitter& splitter, CWindowState& state);

    // The frame of a window without a kept one, on a screen of this available area.
    static QRect DefaultGeometry(const QRect& available);

    // Before the first show.
    void Restore();
    // Into the state; its file is the caller's.
    void Keep();

    bool RulePaneShown() const;
    void SetRulePaneShown(bool shown);

    // Around the database listing, which replaces two columns' titles and widths.
    void BeginListing();
    void EndListing();

signals:
    void RulePaneShownChanged(bool shown);

private:
    void RestoreGeometry();
    void RestoreColumns(const std::vector<int>& widths, bool withLast);
    void RestoreSplitter();
    std::vector<int> ColumnWidths() const;
    void OnSplitterMoved();
    void StretchLastColumn();

    QWidget& window_;
    CListView& list_;
    QSplitter& splitter_;
    CWindowState& state_;
    // The pane's height when it last showed.
    int paneHeight_ = kPaneHeight;
    bool paneShown_ = true;
    bool listing_ = false;
    std::vector<int> resultWidths_;
};
