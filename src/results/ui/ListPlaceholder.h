#pragma once
// The words an empty list shows instead of a blank area: how to fill it (drop files or folders
// on the window, or open some). Laid over the view's viewport, shown only while the model has
// no rows, and transparent to the mouse, so that clicks and drops reach the list and the window.

#include <QLabel>
#include <QPointer>

class QAbstractItemView;

class CListPlaceholder : public QLabel {
    Q_OBJECT
public:
    static constexpr const char* kDefaultText =
        "Drop files or folders here, or open them with Parse File(s) or Parse Directory Content";

    // Follows the view's model (set before) for the life of the view.
    CListPlaceholder(QAbstractItemView& view, const QString& text = tr(kDefaultText));

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow();

    QPointer<QAbstractItemView> view_;
};
