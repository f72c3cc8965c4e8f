#pragma once
// The bar at the bottom of the main window: parts held as right edges (-1 reaches the right
// border), each with a text, an icon and a tooltip, windows embedded in parts with margins, and
// mouse clicks on parts reported to an owner. The main window's bar has a text part, a cancel
// part and a part holding the progress bar.

#include <QIcon>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class CStatusbar;
class QSizeGrip;

class CStatusbarEvents {
public:
    virtual ~CStatusbarEvents() = default;
    virtual void OnClick(CStatusbar& /*bar*/, int /*part*/, const QPoint& /*point*/) { }
    virtual void OnRightClick(CStatusbar& /*bar*/, int /*part*/, const QPoint& /*point*/) { }
    virtual void OnDoubleClick(CStatusbar& /*bar*/, int /*part*/, const QPoint& /*point*/) { }
    virtual void OnRightDoubleClick(CStatusbar& /*bar*/, int /*part*/, const QPoint& /*point*/) { }
};

struct StatusbarPart {
    int rightEdge = -1;
    QString text;
    QIcon icon;
    QString tooltip;
    QPointer<QWidget> embedded;
    QMargins margins;
};

class CStatusbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCancelPartWidth = 30;

    CStatusbar(QWidget* parent, bool sizeGrip);

    // Not owned; may be null.
    void SetEvents(CStatusbarEvents* events) { events_ = events; }

    // A part `width` wide after the last one (a negative width is taken as the edge itself);
    // its index, -1 on failure.
    int AddPart(int width);
    // A part 30 pixels wide with the icon and the tooltip "Cancel Search".
    int AddCancelPart(const QIcon& icon);
    // -1 is accepted for the last part only. Every following part keeps its width.
    bool SetPartEdge(int part, int rightEdge);
    int GetPartEdge(int part) const;
    int GetPartCount() const { return static_cast<int>(parts_.size()); }
    // The part's rectangle in the bar.
    QRect GetPartRect(int part) const;
    // -1 for a point on no part.
    int PartAt(const QPoint& point) const;

    bool EmbedWindow(int part, QWidget* window, const QMargins& margins);
    void RepositionEmbedded();

    bool SetPartText(int part, const QString& text);
    QString GetPartText(int part) const;
    bool SetPartIcon(int part, const QIcon& icon);
    QIcon GetPartIcon(int part) const;
    bool SetPartTooltip(int part, const QString& tooltip);

    // The width the parts may use: the bar without its size grip.
    int ClientWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool Valid(int part) const { return part >= 0 && part < GetPartCount(); }
    int RightBorder() const;
    void Place(const StatusbarPart& part, int index);

    std::vector<StatusbarPart> parts_;
    CStatusbarEvents* events_ = nullptr;
    QSizeGrip* grip_ = nullptr;
};
