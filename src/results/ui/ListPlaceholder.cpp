/*
 * Stretches a label over an item view's viewport and keeps it visible while there is no model or
 * the model has no rows. Model signals drive its visibility, and an event filter on the viewport
 * drives its size.
 */
#include "results/ui/ListPlaceholder.h"

#include <QAbstractItemView>
#include <QEvent>

CListPlaceholder::CListPlaceholder(QAbstractItemView& view, const QString& text)
    : QLabel(text, view.viewport()), view_(&view)
{
    setObjectName(QStringLiteral("listPlaceholder"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setMargin(24);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette shade = palette();
    shade.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    setPalette(shade);
    view.viewport()->installEventFilter(this);
    if (QAbstractItemModel* model = view.model()) {
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, signal, this, &CListPlaceholder::Follow);
        connect(model, &QAbstractItemModel::modelReset, this, &CListPlaceholder::Follow);
        connect(model, &QAbstractItemModel::layoutChanged, this, &CListPlaceholder::Follow);
    }
    setGeometry(view.viewport()->rect());
    // Sets the first visibility, since no signal comes from a model that simply stays as it is.
    Follow();
}

void CListPlaceholder::Follow()
{
    // The QPointer reads null once the view is destroyed; a missing view counts as empty.
    const QAbstractItemModel* model = view_ ? view_->model() : nullptr;
    setVisible(!model || model->rowCount() == 0);
}

bool CListPlaceholder::eventFilter(QObject* watched, QEvent* event)
{
    if (view_ && watched == view_->viewport() && event->type() == QEvent::Resize)
        setGeometry(view_->viewport()->rect());
    return QLabel::eventFilter(watched, event);
}
