#pragma once
// The strip at the top of the main window: bands side by side, each holding one child (a
// toolbar, or the search edit under its label "String Search"). A band too narrow for its
// toolbar shows a chevron; the chevron menu lists the hidden buttons in toolbar order and
// behaves like them: a check button toggles, a push button sends its command, and a button
// with a drop-down menu opens that menu as a submenu.

#include <QString>
#include <QWidget>

#include <vector>

class CPopupMenu;
class CToolbar;
class QToolButton;

class CRebarBand : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGripperWidth = 8;
    static constexpr int kChevronWidth = 16;

    CRebarBand(QWidget* child, CToolbar* toolbar, bool gripper, const QString& label, QWidget* parent);

    QWidget* Child() const { return child_; }
    CToolbar* Toolbar() const { return toolbar_; }
    QToolButton* Chevron() const { return chevron_; }
    bool IsChevronShown() const;
    const QString& Label() const { return label_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void ChevronPushed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int LeadWidth() const;
    void Relayout();

    QWidget* child_;
    CToolbar* toolbar_;
    bool gripper_;
    QString label_;
    QToolButton* chevron_ = nullptr;
};

class CRebar : public QWidget {
    Q_OBJECT
public:
    explicit CRebar(QWidget* parent = nullptr);

    // Each returns the new band's index, -1 when it could not be added. The first band takes
    // the width the others leave.
    int AddToolbarBand(CToolbar* toolbar, bool noGripper);
    int AddSearchBand(QWidget* child);
    int GetBandCount() const { return static_cast<int>(bands_.size()); }
    CRebarBand* Band(int index) const;

    // The chevron menu of a band, as a push on its chevron opens it.
    void ShowChevronMenu(int band);

private:
    std::vector<CRebarBand*> bands_;
};
