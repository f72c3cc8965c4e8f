/*
 * Places the main window, its columns and its splitter from the kept state, and writes them back.
 * Restore reads CWindowState and Keep fills it; in between, paneHeight_ and paneShown_ follow the
 * splitter, so that a hidden pane can return at its old height. BeginListing and EndListing
 * bracket a database listing, whose column widths must not replace those of the results.
 */
#include "app/ui/WindowLayout.h"

#include "app/WindowState.h"
#include "results/ui/ListView.h"
#include "results/ui/ResultListModel.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <QWidget>

#include <algorithm>

namespace {

// Takes a share of the extent within the given limits, but not more than the extent itself: with a
// minimum of 600 and an extent of 500, the clamp gives 600 and the last step 500.
int Share(int extent, int minimum, int maximum)
{
    const int wanted = std::clamp(static_cast<int>(extent * CWindowLayout::kScreenShare), minimum, maximum);
    return std::min(wanted, extent);
}

// One screen alone must show at least kVisibleEdge of the frame in both directions. This keeps a
// window from being restored out of sight when its screen is gone.
bool OnSomeScreen(const QRect& frame)
{
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect shown = screen->availableGeometry().intersected(frame);
        if (shown.width() >= CWindowLayout::kVisibleEdge && shown.height() >= CWindowLayout::kVisibleEdge)
            return true;
    }
    return false;
}

} // namespace

CWindowLayout::CWindowLayout(QWidget& window, CListView& list, QSplitter& splitter, CWindowState& state)
    : window_(window), list_(list), splitter_(splitter), state_(state)
{
    splitter_.setChildrenCollapsible(false);
    // Only the pane, at index 1, can be dragged shut; the list cannot.
    splitter_.setCollapsible(1, true);
    list_.horizontalHeader()->setStretchLastSection(true);
    // A width set by the program (the listing's, a restored one) is set after the stretch was
    // computed: the last column is stretched again over what the others leave.
    connect(&list_.Model(), &CResultListModel::ColumnsChanged, this, &CWindowLayout::StretchLastColumn,
            Qt::QueuedConnection);
    connect(&splitter_, &QSplitter::splitterMoved, this, &CWindowLayout::OnSplitterMoved);
}

QRect CWindowLayout::DefaultGeometry(const QRect& available)
{
    QRect frame(0, 0, Share(available.width(), kMinimumWidth, kMaximumWidth),
                Share(available.height(), kMinimumHeight, kMaximumHeight));
    frame.moveCenter(available.center());
    return frame;
}

void CWindowLayout::Restore()
{
    RestoreGeometry();
    // The last column fills the width the others leave: its kept width was that of another window.
    RestoreColumns(state_.ColumnWidths(), false);
    RestoreSplitter();
}

void CWindowLayout::RestoreGeometry()
{
    if (const std::optional<CWindowState::Geometry>& kept = state_.WindowGeometry()) {
        const QRect frame(kept->x, kept->y, kept->width, kept->height);
        if (OnSomeScreen(frame)) {
            // Set before maximising, so that the window has this frame to return to.
            window_.setGeometry(frame);
            if (state_.Maximised())
                window_.setWindowState(window_.windowState() | Qt::WindowMaximized);
            return;
        }
    }
    const QScreen* screen = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
    window_.setGeometry(DefaultGeometry(screen ? screen->availableGeometry() : QRect(0, 0, 1040, 480)));
}

void CWindowLayout::RestoreColumns(const std::vector<int>& widths, bool withLast)
{
    // With six columns and withLast false, columns 0 to 4 are set. If fewer widths were kept, the
    // remaining columns stay as they are.
    const int count = list_.GetColumnCount() - (withLast ? 0 : 1);
    for (int column = 0; column < count && column < static_cast<int>(widths.size()); ++column)
        list_.SetColumnWidth(column, std::max(widths[column], CListView::kMinimumColumnWidth));
}

void CWindowLayout::RestoreSplitter()
{
    const std::vector<int>& sizes = state_.SplitterSizes();
    // A kept pane height of 0 is ignored, so paneHeight_ still has a usable value when the pane is
    // shown later.
    if (sizes.size() == 2 && sizes[1] > 0)
        paneHeight_ = sizes[1];
    const int listHeight = sizes.size() == 2 && sizes[0] > 0 ? sizes[0] : 340;
    // Before the show the splitter reports its widgets' sizes, not these: the pane's height is
    // taken from the state, never read back here.
    paneShown_ = state_.RulePaneShown();
    splitter_.setSizes({listHeight, paneShown_ ? paneHeight_ : 0});
}

std::vector<int> CWindowLayout::ColumnWidths() const
{
    std::vector<int> widths;
    for (int column = 0; column < list_.GetColumnCount(); ++column)
        widths.push_back(list_.List().GetColumnWidth(column));
    return widths;
}

void CWindowLayout::Keep()
{
    // The current geometry of a maximised or full-screen window is that of the enlarged state, so
    // the normal one is kept instead.
    const QRect frame = window_.isMaximized() || window_.isFullScreen() ? window_.normalGeometry() : window_.geometry();
    if (frame.isValid())
        state_.SetWindowGeometry(CWindowState::Geometry{frame.x(), frame.y(), frame.width(), frame.height()});
    state_.SetMaximised(window_.isMaximized());
    // During a listing the columns on screen have the listing's widths, so those set aside by
    // BeginListing are stored.
    state_.SetColumnWidths(listing_ ? resultWidths_ : ColumnWidths());
    const QList<int> sizes = splitter_.sizes();
    if (sizes.size() == 2) {
        // A hidden pane reports 0, which must not replace its height: with sizes 400 and 0 and a
        // paneHeight_ of 120, the state gets 400 and 120.
        if (sizes[1] > 0)
            paneHeight_ = sizes[1];
        state_.SetSplitterSizes({sizes[0], paneHeight_});
    }
    state_.SetRulePaneShown(paneShown_);
}

bool CWindowLayout::RulePaneShown() const
{
    return paneShown_;
}

void CWindowLayout::SetRulePaneShown(bool shown)
{
    const QList<int> sizes = splitter_.sizes();
    if (sizes.size() != 2)
        return;
    // Read before setSizes below brings the height down to 0.
    if (!shown && sizes[1] > 0)
        paneHeight_ = sizes[1];
    const int total = std::max(sizes[0] + sizes[1], 0);
    // The pane's height is taken from the list: sizes of 300 and 0 with a paneHeight_ of 120
    // become 180 and 120. The list is given at least 1.
    if (shown)
        splitter_.setSizes({std::max(total - paneHeight_, 1), paneHeight_});
    else
        splitter_.setSizes({total, 0});
    // QSplitter does not emit splitterMoved for setSizes, so the change is announced here, and
    // only when the state really differs.
    if (paneShown_ != shown) {
        paneShown_ = shown;
        emit RulePaneShownChanged(shown);
    }
}

void CWindowLayout::OnSplitterMoved()
{
    const QList<int> sizes = splitter_.sizes();
    if (sizes.size() != 2)
        return;
    // Dragging the pane shut counts as hiding it, and its last height above 0 stays for the next
    // show.
    const bool shown = sizes[1] > 0;
    if (shown)
        paneHeight_ = sizes[1];
    if (paneShown_ != shown) {
        paneShown_ = shown;
        emit RulePaneShownChanged(shown);
    }
}

void CWindowLayout::StretchLastColumn()
{
    QHeaderView* header = list_.horizontalHeader();
    int last = -1;
    int others = 0;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column))
            continue;
        // A column's width is added only once a later visible one turns up, so the last is left
        // out: widths of 200, 100 and 50 give others as 300. The walk is in visual order because
        // sections can be moved.
        if (last >= 0)
            others += header->sectionSize(last);
        last = column;
    }
    if (last < 0)
        return;
    // With a viewport of 900 and others at 700 the last column gets 200; when less than the
    // default section size is left, it gets that size.
    const int fill = std::max(header->viewport()->width() - others, header->defaultSectionSize());
    if (header->sectionSize(last) != fill)
        header->resizeSection(last, fill);
}

void CWindowLayout::BeginListing()
{
    // A second listing in a row must not record the first one's widths as those of the results.
    if (!listing_)
        resultWidths_ = ColumnWidths();
    listing_ = true;
}

void CWindowLayout::EndListing()
{
    if (!listing_)
        return;
    listing_ = false;
    // The last column is included here, unlike in Restore, because these widths were taken from
    // this same window.
    RestoreColumns(resultWidths_, true);
}
