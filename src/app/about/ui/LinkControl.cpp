/*
 * Translates a small link markup into the rich text that a QLabel can show, and passes clicked
 * links on by id. SetMarkup has ToRichText do the translation and changes the label only when the
 * markup was well formed. The id travels as the anchor's address, which is what linkActivated
 * hands to Activated.
 */
#include "app/about/ui/LinkControl.h"

#include <QFocusEvent>

namespace {

// Plain text as rich text: every space kept, "\r\n" a line break.
QString Escaped(const std::string& text)
{
    // Escaping comes first; done last, it would turn the line breaks and hard spaces added below
    // into visible text.
    QString html = QString::fromStdString(text).toHtmlEscaped();
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    html.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    return html;
}

} // namespace

CLinkControl::CLinkControl(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("control%1").arg(kControlId));
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // With this on, QLabel would open the address itself and not emit linkActivated.
    setOpenExternalLinks(false);
    connect(this, &QLabel::linkActivated, this, &CLinkControl::Activated);
}

bool CLinkControl::SetMarkup(const std::string& markup)
{
    bool valid = false;
    const QString html = ToRichText(markup, &valid);
    // Malformed markup leaves the text shown before in place.
    if (!valid)
        return false;
    setText(html);
    return true;
}

QString CLinkControl::ToRichText(const std::string& markup, bool* valid)
{
    static const std::string kOpen = "<a id=\"";
    QString html;
    std::size_t at = 0;
    bool ok = true;
    while (at < markup.size()) {
        const std::size_t link = markup.find(kOpen, at);
        html += Escaped(markup.substr(at, link == std::string::npos ? std::string::npos : link - at));
        if (link == std::string::npos)
            break;
        const std::size_t idEnd = markup.find("\">", link + kOpen.size());
        const std::size_t textEnd = idEnd == std::string::npos ? idEnd : markup.find("</a>", idEnd + 2);
        if (textEnd == std::string::npos) {
            ok = false;
            break;
        }
        // For "A", a space and a link with id "x" and text "b": link is 2, the id starts at 9,
        // idEnd is 10, textEnd is 13 and the next search starts at 17.
        const std::string id = markup.substr(link + kOpen.size(), idEnd - link - kOpen.size());
        // Both values go into one arg call, so a "%2" inside an id is not taken for a placeholder.
        html += QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(QString::fromStdString(id).toHtmlEscaped(),
                         Escaped(markup.substr(idEnd + 2, textEnd - idEnd - 2)));
        at = textEnd + 4;
    }
    if (valid)
        *valid = ok;
    return html;
}

void CLinkControl::focusInEvent(QFocusEvent* event)
{
    QLabel::focusInEvent(event);
    if (event->reason() == Qt::TabFocusReason)
        focusNextPrevChild(true);
    else if (event->reason() == Qt::BacktabFocusReason)
        focusNextPrevChild(false);
}
