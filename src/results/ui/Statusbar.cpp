/*
 * Draws a row of parts, places child windows in them and reports mouse presses by part index. A
 * part stores just its right edge, and GetPartRect derives the rectangle from that and the edge
 * before it; painting, hit testing and embedding all use this one calculation. Embedded windows
 * are real children that a repaint does not move, so a change of an edge or of the bar's size must
 * be followed by RepositionEmbedded.
 */
#include "results/ui/Statusbar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QToolTip>

#include <algorithm>

CStatusbar::CStatusbar(QWidget* parent, bool sizeGrip) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (sizeGrip)
        grip_ = new QSizeGrip(this);
}

QSize CStatusbar::sizeHint() const
{
    // The minimum of 22 leaves room for the 16-pixel icons under a small font: a font height of 12
    // would give only 20.
    return QSize(200, std::max(fontMetrics().height() + 8, 22));
}

int CStatusbar::RightBorder() const
{
    return ClientWidth();
}

int CStatusbar::ClientWidth() const
{
    return grip_ ? std::max(0, width() - grip_->sizeHint().width()) : width();
}

int CStatusbar::AddPart(int width)
{
    // The first part's width is its edge already; later widths are added to the last edge, so 30
    // after an edge of 100 is stored as 130.
    const int edge = width < 0 || parts_.empty() ? width : width + parts_.back().rightEdge;
    StatusbarPart part;
    part.rightEdge = edge;
    parts_.push_back(part);
    update();
    return GetPartCount() - 1;
}

int CStatusbar::AddCancelPart(const QIcon& icon)
{
    const int part = AddPart(kCancelPartWidth);
    if (part < 0)
        return -1;
    parts_[static_cast<size_t>(part)].icon = icon;
    parts_[static_cast<size_t>(part)].tooltip = tr("Cancel Search");
    return part;
}

bool CStatusbar::SetPartEdge(int part, int rightEdge)
{
    // A following part takes its left side from this edge, and GetPartRect would turn -1 into 0
    // there, so only the last part may stretch.
    if (!Valid(part) || (rightEdge == -1 && part != GetPartCount() - 1))
        return false;
    const int old = std::max(parts_[static_cast<size_t>(part)].rightEdge, 0);
    parts_[static_cast<size_t>(part)].rightEdge = rightEdge;
    // Moving the followers by the same amount keeps their widths: with edges 100, 130 and -1,
    // setting part 0 to 150 gives 150, 180 and -1. The -1 stays, as it is a marker and not a
    // position.
    for (size_t next = static_cast<size_t>(part) + 1; next < parts_.size(); ++next) {
        if (parts_[next].rightEdge != -1)
            parts_[next].rightEdge += rightEdge - old;
    }
    RepositionEmbedded();
    update();
    return true;
}

int CStatusbar::GetPartEdge(int part) const
{
    return Valid(part) ? parts_[static_cast<size_t>(part)].rightEdge : -1;
}

QRect CStatusbar::GetPartRect(int part) const
{
    if (!Valid(part))
        return {};
    // A part reaches from the previous part's edge up to (not including) its own.
    const int left = part == 0 ? 0 : std::max(0, parts_[static_cast<size_t>(part) - 1].rightEdge);
    const int edge = parts_[static_cast<size_t>(part)].rightEdge;
    // The stretching edge is worked out on each call, so the last part follows the bar's width
    // without its stored value changing.
    const int right = edge == -1 ? RightBorder() : edge;
    // In a bar narrower than the fixed edges the last part would get a negative width; it becomes
    // empty instead, and PartAt finds no point in it.
    return QRect(left, 0, std::max(0, right - left), height());
}

int CStatusbar::PartAt(const QPoint& point) const
{
    for (int part = 0; part < GetPartCount(); ++part) {
        if (GetPartRect(part).contains(point))
            return part;
    }
    return -1;
}

bool CStatusbar::EmbedWindow(int part, QWidget* window, const QMargins& margins)
{
    if (!Valid(part) || !window)
        return false;
    parts_[static_cast<size_t>(part)].embedded = window;
    parts_[static_cast<size_t>(part)].margins = margins;
    // The window becomes the bar's child and is destroyed with it. Qt hides a widget when its
    // parent changes, hence the show() below.
    window->setParent(this);
    Place(parts_[static_cast<size_t>(part)], part);
    window->show();
    return true;
}

void CStatusbar::Place(const StatusbarPart& part, int index)
{
    // The QPointer turns null when the embedded window is destroyed elsewhere, and the part then
    // simply has nothing to place.
    if (!part.embedded)
        return;
    const QRect r = GetPartRect(index);
    const int x = r.left() + part.margins.left();
    const int y = r.top() + part.margins.top();
    // Measured from left plus width because QRect::right() is one less than the true edge. A part
    // from 130 to 330 with side margins of 2 gives x = 132 and w = 330 - 2 - 132 = 196.
    const int w = r.left() + r.width() - part.margins.right() - x;
    const int h = r.top() + r.height() - part.margins.bottom() - y;
    part.embedded->setGeometry(x, y, std::max(w, 0), std::max(h, 0));
}

void CStatusbar::RepositionEmbedded()
{
    for (int part = 0; part < GetPartCount(); ++part)
        Place(parts_[static_cast<size_t>(part)], part);
}

bool CStatusbar::SetPartText(int part, const QString& text)
{
    if (!Valid(part))
        return false;
    parts_[static_cast<size_t>(part)].text = text;
    update(GetPartRect(part));
    return true;
}

QString CStatusbar::GetPartText(int part) const
{
    return Valid(part) ? parts_[static_cast<size_t>(part)].text : QString();
}

bool CStatusbar::SetPartIcon(int part, const QIcon& icon)
{
    if (!Valid(part))
        return false;
    parts_[static_cast<size_t>(part)].icon = icon;
    update(GetPartRect(part));
    return true;
}

QIcon CStatusbar::GetPartIcon(int part) const
{
    return Valid(part) ? parts_[static_cast<size_t>(part)].icon : QIcon();
}

bool CStatusbar::SetPartTooltip(int part, const QString& tooltip)
{
    if (!Valid(part))
        return false;
    parts_[static_cast<size_t>(part)].tooltip = tooltip;
    return true;
}

void CStatusbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor line = palette().color(QPalette::Mid);
    painter.setPen(line);
    painter.drawLine(0, 0, width(), 0);
    for (int index = 0; index < GetPartCount(); ++index) {
        const StatusbarPart& part = parts_[static_cast<size_t>(index)];
        const QRect r = GetPartRect(index);
        if (index > 0) {
            painter.setPen(line);
            // The divider lies in the last pixel column of the previous part, so it takes no space
            // from this one.
            painter.drawLine(r.left() - 1, 4, r.left() - 1, height() - 4);
        }
        int x = r.left() + 4;
        if (!part.icon.isNull()) {
            const QSize size(16, 16);
            // An icon without text is centred: in a 30-pixel part starting at 100 it is drawn at
            // 100 + (30 - 16) / 2 = 107. With text it stays at the left and the text begins 4
            // pixels after it.
            const int iconX = part.text.isEmpty() ? r.left() + (r.width() - size.width()) / 2 : x;
            part.icon.paint(&painter, QRect(QPoint(iconX, (height() - size.height()) / 2), size));
            x = iconX + size.width() + 4;
        }
        if (!part.text.isEmpty()) {
            painter.setPen(palette().color(QPalette::WindowText));
            const QRect textRect(x, 0, std::max(0, r.right() - x - 2), height());
            painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                             fontMetrics().elidedText(part.text, Qt::ElideMiddle, textRect.width()));
        }
    }
}

void CStatusbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (grip_) {
        const QSize size = grip_->sizeHint();
        grip_->setGeometry(width() - size.width(), height() - size.height(), size.width(), size.height());
        // Embedded windows are siblings of the grip and could cover it, so it is brought to the
        // front.
        grip_->raise();
    }
    RepositionEmbedded();
}

void CStatusbar::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const int part = PartAt(point);
    if (part < 0 || !events_)
        return;
    // Reported on the press, not on the release.
    if (event->button() == Qt::LeftButton)
        events_->OnClick(*this, part, point);
    else if (event->button() == Qt::RightButton)
        events_->OnRightClick(*this, part, point);
}

// Qt sends the second press of a double click here instead of to mousePressEvent, so the owner
// gets OnClick for the first press and then OnDoubleClick, not a second OnClick.
void CStatusbar::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const int part = PartAt(point);
    if (part < 0 || !events_)
        return;
    if (event->button() == Qt::LeftButton)
        events_->OnDoubleClick(*this, part, point);
    else if (event->button() == Qt::RightButton)
        events_->OnRightDoubleClick(*this, part, point);
}

bool CStatusbar::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int part = PartAt(help->pos());
        // QWidget holds one tooltip for the whole widget, so the text is looked up by the part
        // under the mouse; over a part without one, a tooltip still showing from a neighbour is
        // taken down.
        if (part >= 0 && !parts_[static_cast<size_t>(part)].tooltip.isEmpty())
            QToolTip::showText(help->globalPos(), parts_[static_cast<size_t>(part)].tooltip, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
