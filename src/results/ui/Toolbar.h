#pragma once
// A row of icon buttons with command identifiers: push buttons, check buttons that stay
// pressed, and buttons that open a drop-down CPopupMenu. The button's text is its tooltip (and
// its entry in the chevron menu, see Rebar.h). A button that does not fit entirely into the
// toolbar's width is hidden; the rebar band around the toolbar offers it through its chevron.
//
// Every button stands for a QAction that the toolbar owns: the button shows it, and a menu that
// carries the same action (the main window's menu bar) is enabled, checked and triggered exactly
// as the button is. Triggering the action is the click.

#include <QIcon>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class CPopupMenu;
class CToolbar;
class QAction;
class QToolButton;

class CToolbarEvents {
public:
    virtual ~CToolbarEvents() = default;
    // A button's drop-down menu is about to be used; the owner may update it.
    virtual void OnBeforeDropDown(CToolbar& /*toolbar*/, CPopupMenu* /*menu*/) { }
    // An item of a drop-down menu was chosen (from its button or through the chevron).
    virtual void OnDropDownCommand(CToolbar& /*toolbar*/, CPopupMenu* /*menu*/, int /*commandId*/) { }
};

enum class ButtonKind { Push, Check, DropDown };

// State bits of a button, with the values they have always had.
inline constexpr uint32_t kButtonChecked = 0x01;
inline constexpr uint32_t kButtonEnabled = 0x04;

struct ToolbarButtonData {
    int command = 0;
    ButtonKind kind = ButtonKind::Push;
    bool separator = false;
    std::string tooltipText;
    CPopupMenu* dropDownMenu = nullptr; // not owned
    QWidget* widget = nullptr; // the button or the separator line
    QAction* action = nullptr; // the button's command, owned by the toolbar; null for a separator
    QIcon icon;
};

class CToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSeparatorWidth = 8;

    explicit CToolbar(QWidget* parent = nullptr);
    ~CToolbar() override;

    // Not owned; may be null.
    void SetEvents(CToolbarEvents* events) { events_ = events; }

    // False, adding nothing, when the normal icon is missing. A null disabled or hot icon
    // takes the normal one (its grey form when disabled).
    bool AddButton(int command, ButtonKind kind, const QIcon& normal, const QIcon& disabled, const QIcon& hot,
                   const std::string& text, CPopupMenu* dropDownMenu = nullptr, int iconWidth = 24,
                   int iconHeight = 24);
    bool AddSeparator();

    // Each fails (false, or state 0) when no button has the command.
    bool SetButtonChecked(int command, bool pressed);
    bool IsButtonChecked(int command) const;
    bool EnableButton(int command, bool enabled);
    uint32_t GetButtonState(int command) const;
    bool SetButtonState(int command, uint32_t state);
    // The button's drop-down menu, after OnBeforeDropDown; null without one.
    CPopupMenu* GetButtonMenu(int command);

    int GetButtonCount() const { return static_cast<int>(buttons_.size()); }
    const ToolbarButtonData& ButtonAt(int index) const { return buttons_[static_cast<size_t>(index)]; }
    int IndexOf(int command) const;
    QToolButton* Button(int command) const;
    // The action behind the button; null when no button has the command.
    QAction* Action(int command) const;
    // Where the button lies when nothing is hidden, in toolbar coordinates.
    QRect ButtonRect(int index) const;
    // The button or separator lies entirely inside the toolbar's current width.
    bool IsShown(int index) const;

    // A click on the button as the user makes it: a check button toggles, then the command is
    // sent or the drop-down menu opens. Nothing for a disabled button.
    void ClickButton(int command);
    void ShowDropDown(int command);
    // Tells the owner of a chosen drop-down item (the chevron menu chooses them too).
    void NotifyDropDownCommand(CPopupMenu* menu, int commandId);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A push or check button was clicked (a check button has its new state already).
    void CommandTriggered(int command);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnButtonClicked(int command);
    ToolbarButtonData* Find(int command);
    const ToolbarButtonData* Find(int command) const;
    int ItemWidth(const ToolbarButtonData& item) const;
    int BarHeight() const;
    void Relayout();

    std::vector<ToolbarButtonData> buttons_;
    CToolbarEvents* events_ = nullptr;
};

// A button text as one line (tooltips keep the line break).
QString ButtonTextLine(const std::string& text);
