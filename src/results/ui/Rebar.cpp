/*
 * Lays out bands that each hold one child, and stands in for toolbar buttons that do not fit. A
 * band decides on each resize whether its toolbar is clipped and shows its chevron accordingly; a
 * push on the chevron travels by signal to the rebar, which builds a temporary menu from the
 * buttons not shown. Drop-down menus are lent to that menu under new identifiers and handed back
 * before the choice is acted on, so the order of lending, tracking, returning and sending must be
 * kept.
 */
#include "results/ui/Rebar.h"

#include "results/ui/PopupMenu.h"
#include "results/ui/Toolbar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

#include <algorithm>
#include <map>

namespace {

constexpr int kLabelGap = 6;

// The identifiers of a drop-down tree lent to the chevron menu, and the ones they had.
struct Renumbered {
    // The menu that holds the item directly, which may lie below the button's drop-down menu.
    CPopupMenu* menu;
    int lentId;
    int ownId;
};

// Gives each item of the tree, depth first, a fresh identifier from the chevron and notes the old
// one. The chevron's counter must already be past every identifier in the tree; otherwise a new
// number could equal one not yet replaced, and SetItemId would later find the wrong item. With
// items 1 to 3 and the counter at 3, they become 4, 5 and 6.
void RenumberTree(CPopupMenu& tree, CPopupMenu& chevron, std::vector<Renumbered>& renumbered)
{
    for (int position = 0; position < tree.GetItemCount(); ++position) {
        const int own = tree.GetItemIdAt(position);
        // Separators have no identifier to lend.
        if (own < 0)
            continue;
        const int lent = chevron.NextId();
        tree.SetItemId(own, lent);
        renumbered.push_back({&tree, lent, own});
        // The item already answers to its lent identifier here, no longer to its own.
        if (CPopupMenu* sub = tree.GetSubMenu(lent))
            RenumberTree(*sub, chevron, renumbered);
    }
}

// Looks at the items as well as the counters, since SetItemId can give an item a number above its
// menu's counter.
int HighestId(CPopupMenu& tree)
{
    int highest = tree.LastId();
    for (int position = 0; position < tree.GetItemCount(); ++position) {
        const int id = tree.GetItemIdAt(position);
        highest = std::max(highest, id);
        if (CPopupMenu* sub = id >= 0 ? tree.GetSubMenu(id) : nullptr)
            highest = std::max(highest, HighestId(*sub));
    }
    return highest;
}

} // namespace

CRebarBand::CRebarBand(QWidget* child, CToolbar* toolbar, bool gripper, const QString& label, QWidget* parent)
    : QWidget(parent), child_(child), toolbar_(toolbar), gripper_(gripper), label_(label)
{
    child_->setParent(this);
    // Setting a new parent hides a widget in Qt, so the child has to be shown again.
    child_->show();
    if (toolbar_) {
        chevron_ = new QToolButton(this);
        chevron_->setAutoRaise(true);
        chevron_->setArrowType(Qt::RightArrow);
        chevron_->setFocusPolicy(Qt::NoFocus);
        chevron_->setToolTip(tr("More buttons"));
        chevron_->hide();
        connect(chevron_, &QToolButton::clicked, this, &CRebarBand::ChevronPushed);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Where the child starts: a band with a gripper and a label 70 pixels wide gives 8 + 70 + 6 = 84;
// one with neither gives 2.
int CRebarBand::LeadWidth() const
{
    int lead = gripper_ ? kGripperWidth : 2;
    if (!label_.isEmpty())
        lead += fontMetrics().horizontalAdvance(label_) + kLabelGap;
    return lead;
}

bool CRebarBand::IsChevronShown() const
{
    // isHidden reports the chevron's own state; isVisible would also be false while the window
    // itself is not on screen.
    return chevron_ && !chevron_->isHidden();
}

QSize CRebarBand::sizeHint() const
{
    const QSize child = child_->sizeHint();
    // Relayout keeps back only the lead and 2 pixels, so a toolbar band at its hinted width has
    // room to spare and shows no chevron.
    return QSize(LeadWidth() + child.width() + 4, std::max(child.height(), fontMetrics().height()) + 4);
}

QSize CRebarBand::minimumSizeHint() const
{
    const QSize child = child_->minimumSizeHint();
    return QSize(LeadWidth() + child.width() + (toolbar_ ? kChevronWidth : 0) + 4, sizeHint().height());
}

// Whether the toolbar is clipped is decided before the chevron takes its share, so the chevron
// cannot cause its own appearance. At width 200 with a gripper and no label, 190 pixels are
// available; a toolbar that wants 250 is cut to 174 and the chevron sits at x 183.
void CRebarBand::Relayout()
{
    const int lead = LeadWidth();
    int available = std::max(0, width() - lead - 2);
    const bool clipped = toolbar_ && toolbar_->sizeHint().width() > available;
    if (chevron_) {
        chevron_->setVisible(clipped);
        if (clipped) {
            available = std::max(0, available - kChevronWidth);
            chevron_->setGeometry(width() - kChevronWidth - 1, 2, kChevronWidth, height() - 4);
        }
    }
    const int childHeight = std::min(child_->sizeHint().height(), height());
    // A toolbar gets all the room there is, while another child grows no wider than its hint.
    const int childWidth = toolbar_ ? available : std::min(available, child_->sizeHint().width());
    child_->setGeometry(lead, (height() - childHeight) / 2, childWidth, childHeight);
}

void CRebarBand::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Relayout();
}

void CRebarBand::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (gripper_) {
        QStyleOption option;
        option.initFrom(this);
        option.rect = QRect(1, 3, kGripperWidth - 3, height() - 6);
        option.state |= QStyle::State_Horizontal;
        style()->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &option, &painter, this);
    }
    if (!label_.isEmpty()) {
        const int x = gripper_ ? kGripperWidth : 2;
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
    }
}

CRebar::CRebar(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

CRebarBand* CRebar::Band(int index) const
{
    return index >= 0 && index < GetBandCount() ? bands_[static_cast<size_t>(index)] : nullptr;
}

int CRebar::AddToolbarBand(CToolbar* toolbar, bool noGripper)
{
    if (!toolbar)
        return -1;
    auto* band = new CRebarBand(toolbar, toolbar, !noGripper, QString(), this);
    const int index = GetBandCount();
    // The captured index stays right because bands are only ever appended, never removed or moved.
    connect(band, &CRebarBand::ChevronPushed, this, [this, index] { ShowChevronMenu(index); });
    // The first band gives way when the window narrows; the others keep their full width.
    static_cast<QHBoxLayout*>(layout())->addWidget(band, index == 0 ? 1 : 0);
    bands_.push_back(band);
    return index;
}

int CRebar::AddSearchBand(QWidget* child)
{
    if (!child)
        return -1;
    // Without a toolbar the band has no chevron, so there is no signal to connect.
    auto* band = new CRebarBand(child, nullptr, true, tr("String Search"), this);
    static_cast<QHBoxLayout*>(layout())->addWidget(band, 0);
    bands_.push_back(band);
    return GetBandCount() - 1;
}

// Does nothing for an index without a band or for a band without a toolbar. The menu lives only
// during this call, so all that is lent to it must be returned before the end.
void CRebar::ShowChevronMenu(int bandIndex)
{
    CRebarBand* band = Band(bandIndex);
    CToolbar* toolbar = band ? band->Toolbar() : nullptr;
    if (!toolbar)
        return;
    CPopupMenu chevron;
    // What each item of the chevron menu stands for: a button's command, or a lent drop-down.
    std::map<int, int> commands;
    std::vector<Renumbered> renumbered;
    std::vector<std::pair<CPopupMenu*, CPopupMenu*>> lent; // menu, its parent before
    std::vector<int> added;
    bool anyButton = false;
    for (int index = 0; index < toolbar->GetButtonCount(); ++index) {
        if (toolbar->IsShown(index))
            continue;
        const ToolbarButtonData& button = toolbar->ButtonAt(index);
        if (button.separator) {
            chevron.AppendSeparator();
            continue;
        }
        // Separators alone do not open the menu; at least one hidden button is needed.
        anyButton = true;
        const QString text = ButtonTextLine(button.tooltipText);
        // A drop-down button without a menu falls through and is listed as a plain command.
        CPopupMenu* dropDown = button.kind == ButtonKind::DropDown ? toolbar->GetButtonMenu(button.command) : nullptr;
        if (dropDown) {
            // The chevron's identifiers start past the drop-down tree's, so the ranges never meet.
            chevron.SetLastId(std::max(chevron.LastId(), HighestId(*dropDown)));
            RenumberTree(*dropDown, chevron, renumbered);
            // The parent is noted before AppendSubMenu overwrites it with the chevron.
            lent.emplace_back(dropDown, dropDown->ParentMenu());
            const int id = chevron.AppendSubMenu(text, dropDown, button.icon);
            if (id)
                added.push_back(id);
            chevron.SetItemEnabled(id, button.widget->isEnabled());
            continue;
        }
        const int id = chevron.AppendItem(text, button.icon);
        if (!id)
            continue;
        added.push_back(id);
        chevron.SetItemEnabled(id, button.widget->isEnabled());
        commands[id] = button.command;
    }
    int chosen = 0;
    if (anyButton) {
        QToolButton* arrow = band->Chevron();
        chosen = chevron.Track(arrow->mapToGlobal(arrow->rect().bottomLeft()), this);
    }
    // Everything lent goes back before anything is sent, so that a handler finds the drop-down
    // menus as they always are.
    for (int id : added)
        chevron.RemoveItem(id);
    // Lent and own numbers of a tree never overlap, so a half-restored menu still has one match
    // for each lent identifier. Parents are restored after RemoveItem, which clears them.
    for (const Renumbered& item : renumbered)
        item.menu->SetItemId(item.lentId, item.ownId);
    for (const auto& [menu, parent] : lent)
        menu->SetParentMenu(parent);
    if (!chosen)
        return;
    // A check button is toggled before its command goes out, in the order a handler that reads the
    // check state needs.
    if (const auto command = commands.find(chosen); command != commands.end()) {
        const int index = toolbar->IndexOf(command->second);
        if (index >= 0 && toolbar->ButtonAt(index).kind == ButtonKind::Check)
            toolbar->SetButtonChecked(command->second, !toolbar->IsButtonChecked(command->second));
        emit toolbar->CommandTriggered(command->second);
        return;
    }
    // The choice came from a lent menu: lentId finds the record, and ownId is what the toolbar
    // hears. The walk up through ParentMenu relies on the links below the drop-down, which lending
    // leaves alone.
    for (const Renumbered& item : renumbered) {
        if (item.lentId == chosen) {
            // The menu the item lives in is the drop-down menu or one attached below it; the
            // owner hears of the drop-down menu of the button.
            CPopupMenu* root = item.menu;
            for (const auto& [menu, parent] : lent) {
                for (CPopupMenu* m = item.menu; m; m = m->ParentMenu())
                    if (m == menu)
                        root = menu;
            }
            toolbar->NotifyDropDownCommand(root, item.ownId);
            return;
        }
    }
}
