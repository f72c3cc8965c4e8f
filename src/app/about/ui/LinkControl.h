#pragma once
// A block of text with links, each link named by an id: what the about box shows its homepage
// and mail address with. The text is written in the link control's markup: lines separated by
// "\r\n", spaces kept as they are, links as <a id="...">visible text</a>. Links are reached
// with the mouse and with the keyboard (Tab moves to the next link, Enter or Space activates
// it); both report the link's id.

#include <QLabel>

#include <string>

class CLinkControl : public QLabel {
    Q_OBJECT
public:
    static constexpr int kControlId = 10001;

    explicit CLinkControl(QWidget* parent);

    // Shows the markup; false when it could not be shown (an unterminated link).
    bool SetMarkup(const std::string& markup);

    // The markup as rich text: text escaped, line breaks and runs of spaces kept, each link an
    // anchor whose address is its id.
    static QString ToRichText(const std::string& markup, bool* valid = nullptr);

signals:
    void Activated(const QString& linkId);

protected:
    // Tab into the control lands on its first link (Shift+Tab on its last), so that Enter
    // opens a link and does not press the dialog's default button.
    void focusInEvent(QFocusEvent* event) override;
};
