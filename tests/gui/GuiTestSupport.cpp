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

#include <fstream>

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

CTestFolder::CTestFolder() : dir_(QDir::tempPath() + QStringLiteral("/vemorin-gui-XXXXXX")) {}

std::string CTestFolder::Path() const
{
    return dir_.path().toStdString();
}

std::string CTestFolder::Write(const std::string& name, std::string_view bytes) const
{
    const std::string path = Path() + "/" + name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string CTestFolder::MakeFolder(const std::string& name) const
{
    const std::string path = Path() + "/" + name;
    QDir().mkpath(QString::fromStdString(path));
    return path;
}

std::string TestDatabaseOption()
{
    struct stat st {};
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
