/*
 * Swaps in an unattended prompt for a scope, sends synthetic file drops and reads a header's sort
 * arrow from its pixels. The prompt swap is undone by the destructor, while the drop and the arrow
 * check act directly on the widget they are given.
 */
#include "GuiTestSupport.h"

#include "platform/ModuleLoader.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <fstream>

// prompt_ is declared before previous_, so it is fully built by the time Install receives its
// address.
CScriptedPrompt::CScriptedPrompt() : previous_(CPrompt::Install(&prompt_))
{
    prompt_.SetUnattended(true);
}

CScriptedPrompt::~CScriptedPrompt()
{
    // Puts back the prompt found at construction, so nested objects must end in reverse order.
    CPrompt::Install(previous_);
}

std::vector<std::string> CScriptedPrompt::Texts() const
{
    std::vector<std::string> texts;
    for (const CQtPrompt::Message& message : prompt_.Messages())
        texts.push_back(message.text);
    return texts;
}

std::string TestDatabaseOption()
{
    struct stat st { };
    // Joined without a separator, so the directory has to end in one.
    const std::string folder = platform::ExecutableDirectory() + "magic";
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? "magic" : "magic.mgc";
}

void Drop(QWidget& window, const std::vector<std::string>& paths, QPoint at)
{
    QByteArray uris;
    for (const std::string& path : paths)
        uris += QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded() + "\r\n";
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uris);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
}

QString ScreenshotFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder;
}

namespace {

bool Differs(QRgb a, QRgb b)
{
    // Sums the three channel differences, so 20 in each, 60 in all, still counts as equal.
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 60;
}

} // namespace

PaintedArrow SortArrowPainted(QHeaderView& header, int section)
{
    const QRect area(header.sectionViewportPosition(section), 0, header.sectionSize(section), header.height());
    const QImage with = header.viewport()->grab(area).toImage();
    // Both grabs cover the same area, so the arrow is what differs; the indicator is switched on
    // again afterwards.
    header.setSortIndicatorShown(false);
    const QImage without = header.viewport()->grab(area).toImage();
    header.setSortIndicatorShown(true);
    // The width of what the arrow covers, row by row from the top.
    std::vector<int> widths;
    for (int y = 0; y < std::min(with.height(), without.height()); ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < std::min(with.width(), without.width()); ++x) {
            if (Differs(with.pixel(x, y), without.pixel(x, y))) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        if (left >= 0)
            widths.push_back(right - left + 1);
    }
    // One row has no halves to compare.
    if (widths.size() < 2)
        return PaintedArrow::None;
    // An odd middle row is left out: widths 1, 3, 5 compare 1 with 5 and give Up.
    const size_t half = widths.size() / 2;
    long top = 0, bottom = 0;
    for (size_t i = 0; i < half; ++i) {
        top += widths[i];
        bottom += widths[widths.size() - 1 - i];
    }
    return top < bottom ? PaintedArrow::Up : top > bottom ? PaintedArrow::Down : PaintedArrow::None;
}
