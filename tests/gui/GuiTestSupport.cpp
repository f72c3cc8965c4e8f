#include "GuiTestSupport.h"

#include "platform/ModuleLoader.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QUrl>
#include <QMimeData>
#include <QDropEvent>
#include <QDragEnterEvent>
#include <QApplication>
#include <QDir>

CScriptedPrompt::CScriptedPrompt() : previous_(CPrompt::Install(&prompt_))
{
    prompt_.SetUnattended(true);
}

CScriptedPrompt::~CScriptedPrompt()
{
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
    struct stat st {};
    const std::string folder = platform::ExecutableDirectory() + "magic";
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? "magic" : "magic.mgc";
}

void Drop(QWidget& window, const std::vector<std::string>& paths)
{
    QByteArray uris;
    for (const std::string& path : paths)
        uris += QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded() + "\r\n";
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uris);
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
}

QString ScreenshotFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder;
}
