// vemorin-filemanager-standin LOG: owns org.freedesktop.FileManager1 on the session bus and
// answers its calls the way a file manager does, after writing "<method> <uri>..." to LOG.
// Prints "ready" once the name is owned. The tests of the properties and location commands
// use it where no file manager is installed.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

class CFileManager : public QDBusVirtualObject {
public:
    explicit CFileManager(QString log) : log_(std::move(log)) { }

    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.FileManager1\">"
            "<method name=\"ShowFolders\"><arg type=\"as\" direction=\"in\"/><arg type=\"s\" "
            "direction=\"in\"/></method>"
            "<method name=\"ShowItems\"><arg type=\"as\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/></method>"
            "<method name=\"ShowItemProperties\"><arg type=\"as\" direction=\"in\"/><arg type=\"s\" "
            "direction=\"in\"/></method>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.FileManager1") ||
            message.signature() != QLatin1String("ass"))
            return false;
        QByteArray line = message.member().toUtf8();
        for (const QString& uri : message.arguments().value(0).toStringList())
            line += ' ' + uri.toUtf8();
        line += '\n';
        QFile file(log_);
        if (file.open(QIODevice::Append)) {
            file.write(line);
            file.close();
        }
        connection.send(message.createReply());
        return true;
    }

private:
    QString log_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2)
        return 2;
    CFileManager manager(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager) ||
        !bus.registerService(QStringLiteral("org.freedesktop.FileManager1")))
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    return application.exec();
}
