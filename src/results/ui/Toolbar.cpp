#include "results/ui/Toolbar.h"

#include "results/ui/PopupMenu.h"
#include "support/ui/Icons.h"
#include "support/ui/QtPrompt.h"

#include <QAction>
#include <QFrame>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace {

// A drop-down button opens its menu as soon as it is pressed, as such buttons always have;
// Qt's own tool button would wait for a menu of its own.
class CToolbarButton : public QToolButton {
public:
    CToolbarButton(QWidget* parent, std::function<void()> dropDown)
        : QToolButton(parent), dropDown_(std::move(dropDown))
    { }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The press is not handed to Qt, so Qt neither draws the button down nor emits clicked for
        // it; ShowDropDown sets the down state itself. Buttons of other kinds have an empty
        // function and behave as usual.
        if (dropDown_ && event->button() == Qt::LeftButton) {
            event->accept();
            dropDown_();
            return;
        }
        QToolButton::mousePressEvent(event);
    }

private:
    std::function<void()> dropDown_;
};

// Each state gets a pixmap at single and double size, such as 24 and 48. Without a hot icon the
// normal one is used, and without a disabled icon a grey copy of the normal pixmap is made.
QIcon ButtonIcon(const QIcon& normal, const QIcon& disabled, const QIcon& hot, QSize size)
{
    QIcon icon;
    const QList<QSize> sizes{size, size * 2};
    for (const QSize& s : sizes) {
        const QPixmap pixmap = normal.pixmap(s);
        icon.addPixmap(pixmap, QIcon::Normal);
        icon.addPixmap((hot.isNull() ? normal : hot).pixmap(s), QIcon::Active);
        icon.addPixmap(disabled.isNull() ? QPixmap::fromImage(GreyImage(pixmap.toImage())) : disabled.pixmap(s),
                       QIcon::Disabled);
    }
    return icon;
}

} // namespace

// The button's text and accessible name need a single line, so line breaks become blanks; the
// tooltip uses PromptText directly and keeps them.
QString ButtonTextLine(const std::string& text)
{
    return PromptText(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

CToolbar::CToolbar(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

CToolbar::~CToolbar() = default;

bool CToolbar::AddButton(int command, ButtonKind kind, const QIcon& normal, const QIcon& disabled, const QIcon& hot,
                         const std::string& text, CPopupMenu* dropDownMenu, int iconWidth, int iconHeight)
{
    if (normal.isNull())
        return false;
    const QSize iconSize = iconWidth > 0 && iconHeight > 0 ? QSize(iconWidth, iconHeight) : QSize(24, 24);
    std::function<void()> dropDown;
    if (kind == ButtonKind::DropDown)
        dropDown = [this, command] { ShowDropDown(command); };
    auto* button = new CToolbarButton(this, std::move(dropDown));
    button->setAutoRaise(true);
    button->setIconSize(iconSize);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFocusPolicy(Qt::NoFocus);
    if (kind == ButtonKind::DropDown)
        button->setPopupMode(QToolButton::MenuButtonPopup);
    auto* action = new QAction(this);
    action->setCheckable(kind == ButtonKind::Check);
    ToolbarButtonData item;
    item.command = command;
    item.kind = kind;
    item.tooltipText = text;
    item.dropDownMenu = dropDownMenu;
    item.widget = button;
    item.action = action;
    item.icon = ButtonIcon(normal, disabled, hot, iconSize);
    action->setIcon(item.icon);
    action->setToolTip(PromptText(text));
    action->setText(ButtonTextLine(text));
    // The button shows the action, and its click triggers it (a check action toggles first).
    button->setDefaultAction(action);
    button->setAccessibleName(ButtonTextLine(text));
    connect(action, &QAction::triggered, this, [this, command] { OnButtonClicked(command); });
    buttons_.push_back(std::move(item));
    Relayout();
    updateGeometry();
    button->show();
    return true;
}

bool CToolbar::AddSeparator()
{
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    ToolbarButtonData item;
    item.separator = true;
    item.widget = line;
    buttons_.push_back(std::move(item));
    Relayout();
    updateGeometry();
    line->show();
    return true;
}

ToolbarButtonData* CToolbar::Find(int command)
{
    for (ToolbarButtonData& item : buttons_) {
        // Skipping separators also keeps the cast in Button valid, since their widget is a QFrame.
        // With a repeated command the first item wins.
        if (!item.separator && item.command == command)
            return &item;
    }
    return nullptr;
}

const ToolbarButtonData* CToolbar::Find(int command) const
{
    // The cast is harmless because the other overload modifies nothing.
    return const_cast<CToolbar*>(this)->Find(command);
}

int CToolbar::IndexOf(int command) const
{
    const ToolbarButtonData* item = Find(command);
    return item ? static_cast<int>(item - buttons_.data()) : -1;
}

QToolButton* CToolbar::Button(int command) const
{
    const ToolbarButtonData* item = Find(command);
    return item ? static_cast<QToolButton*>(item->widget) : nullptr;
}

QAction* CToolbar::Action(int command) const
{
    const ToolbarButtonData* item = Find(command);
    return item ? item->action : nullptr;
}

bool CToolbar::SetButtonChecked(int command, bool pressed)
{
    QAction* action = Action(command);
    if (!action)
        return false;
    action->setChecked(pressed);
    return true;
}

bool CToolbar::IsButtonChecked(int command) const
{
    return (GetButtonState(command) & kButtonChecked) != 0;
}

bool CToolbar::EnableButton(int command, bool enabled)
{
    QAction* action = Action(command);
    if (!action)
        return false;
    action->setEnabled(enabled);
    return true;
}

uint32_t CToolbar::GetButtonState(int command) const
{
    const QAction* action = Action(command);
    if (!action)
        return 0;
    return (action->isChecked() ? kButtonChecked : 0) | (action->isEnabled() ? kButtonEnabled : 0);
}

bool CToolbar::SetButtonState(int command, uint32_t state)
{
    QAction* action = Action(command);
    if (!action)
        return false;
    action->setChecked((state & kButtonChecked) != 0);
    action->setEnabled((state & kButtonEnabled) != 0);
    return true;
}

CPopupMenu* CToolbar::GetButtonMenu(int command)
{
    ToolbarButtonData* item = Find(command);
    if (!item)
        return nullptr;
    // The owner is told before the menu is returned, so it can adjust the entries first; each call
    // of this getter therefore has that side effect.
    if (events_)
        events_->OnBeforeDropDown(*this, item->dropDownMenu);
    return item->dropDownMenu;
}

void CToolbar::ClickButton(int command)
{
    if (QToolButton* button = Button(command))
        button->click(); // a check button toggles first, as under the mouse
}

void CToolbar::OnButtonClicked(int command)
{
    ToolbarButtonData* item = Find(command);
    if (!item || !item->action->isEnabled())
        return;
    if (item->kind == ButtonKind::DropDown)
        ShowDropDown(command);
    else
        emit CommandTriggered(command);
}

void CToolbar::ShowDropDown(int command)
{
    QToolButton* button = Button(command);
    CPopupMenu* menu = GetButtonMenu(command);
    if (!button || !menu)
        return;
    // The button is kept pressed while Track runs, with the menu's corner at its lower left. A
    // result of 0 counts as no choice and is not reported.
    button->setDown(true);
    const int chosen = menu->Track(button->mapToGlobal(button->rect().bottomLeft()), this);
    button->setDown(false);
    if (chosen)
        NotifyDropDownCommand(menu, chosen);
}

void CToolbar::NotifyDropDownCommand(CPopupMenu* menu, int commandId)
{
    if (events_)
        events_->OnDropDownCommand(*this, menu, commandId);
}

int CToolbar::ItemWidth(const ToolbarButtonData& item) const
{
    return item.separator ? kSeparatorWidth : item.widget->sizeHint().width();
}

int CToolbar::BarHeight() const
{
    int height = 0;
    for (const ToolbarButtonData& item : buttons_) {
        // Separators take their height from the bar and so have no say in it; a bar without
        // buttons falls back to 24.
        if (!item.separator)
            height = std::max(height, item.widget->sizeHint().height());
    }
    return height > 0 ? height : 24;
}

QRect CToolbar::ButtonRect(int index) const
{
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += ItemWidth(buttons_[static_cast<size_t>(i)]);
    return QRect(x, 0, ItemWidth(buttons_[static_cast<size_t>(index)]), BarHeight());
}

bool CToolbar::IsShown(int index) const
{
    const QRect rect = ButtonRect(index);
    // The same test as in Relayout, made on the geometry. The widget's own visibility would not
    // do, as it is also false while the whole toolbar is hidden.
    return rect.left() + rect.width() <= width();
}

void CToolbar::Relayout()
{
    const int height = BarHeight();
    int x = 0;
    // x advances past hidden items too, so a later item does not slide into the gap. With a width
    // of 100 and four buttons of 30, the right edges are 30, 60, 90 and 120, and the fourth is
    // hidden. Separators are inset by 3 pixels at the top and bottom.
    for (ToolbarButtonData& item : buttons_) {
        const int w = ItemWidth(item);
        item.widget->setGeometry(x, item.separator ? 3 : 0, w, item.separator ? height - 6 : height);
        // Only buttons that fit entirely are shown; the others wait in the chevron menu.
        item.widget->setVisible(x + w <= width());
        x += w;
    }
}

QSize CToolbar::sizeHint() const
{
    int width = 0;
    for (const ToolbarButtonData& item : buttons_)
        width += ItemWidth(item);
    return QSize(std::max(width, 16), BarHeight());
}

QSize CToolbar::minimumSizeHint() const
{
    // Only the first item is demanded, so a layout may squeeze the bar below its sizeHint and let
    // the rest drop out.
    return QSize(buttons_.empty() ? 16 : ItemWidth(buttons_.front()), BarHeight());
}

void CToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width changes which items fit, so visibility is decided again.
    Relayout();
}
