// The desktop program as the desktop starts it: real processes of vemorin on Qt's offscreen
// platform, each with the test hook of app/ui/StartupTestHook.h, which writes the window's rows
// as CSV once its start-up has ended and closes the window. The program runs from a folder of
// its own, so that its options file and its runtime sockets belong to the test alone.

#include "GuiTestSupport.h"
#include "app/SingleInstance.h"
#include "common/PeBuilder.h"
#include "common/SmallDisk.h"
#include "fs/PathUtils.h"
#include "platform/Mailslot.h"
#include "support/BuildSettings.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The export's CSV: every cell quoted, ";" between cells, "\r\n" between rows, quotes doubled.
Rows ParseCsv(const std::string& text)
{
    Rows rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                cell += text[++i];
            else if (c == '"')
                quoted = false;
            else
                cell += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            row.push_back(std::move(cell));
            cell.clear();
        } else if (c == '\n') {
            row.push_back(std::move(cell));
            cell.clear();
            rows.push_back(std::move(row));
            row.clear();
        } else if (c != '\r') {
            cell += c;
        }
    }
    if (!cell.empty() || !row.empty()) {
        row.push_back(std::move(cell));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ProgramFolder {
public:
    ProgramFolder()
    {
        const std::string bin = GetModuleDirectory();
        std::error_code error;
        std::filesystem::copy_file(bin + "vemorin", Path("vemorin"), error);
        for (const char* staged : {"lib_magic64.so", "magic.mgc", "magic"}) {
            if (std::filesystem::exists(bin + staged))
                std::filesystem::create_symlink(bin + staged, Path(staged), error);
        }
        QDir().mkdir(QString::fromStdString(Path("runtime")));
        QFile::setPermissions(QString::fromStdString(Path("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    std::string Path(const std::string& name) const { return dir_.Path(name); }
    bool IsValid() const { return QFile::exists(QString::fromStdString(Path("vemorin"))); }

private:
    CTempFolder dir_;
};

ProgramFolder* program = nullptr;

class Instance {
public:
    explicit Instance(const std::string& rowsFile = program->Path("rows.csv"))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(program->Path("runtime")));
        environment.insert(QStringLiteral("VEMORIN_TEST_ROWS_FILE"), QString::fromStdString(rowsFile));
        process_.setProcessEnvironment(environment);
        process_.setProgram(QString::fromStdString(program->Path("vemorin")));
    }
    // A variable of the program's environment; a null value removes it.
    void SetEnvironment(const QString& name, const QString& value)
    {
        QProcessEnvironment environment = process_.processEnvironment();
        if (value.isNull())
            environment.remove(name);
        else
            environment.insert(name, value);
        process_.setProcessEnvironment(environment);
    }
    ~Instance()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // With holdStdin, standard input stays open: a collecting process waits at it.
    bool Start(const QStringList& arguments, bool holdStdin = false)
    {
        process_.setArguments(arguments);
        process_.start();
        if (!process_.waitForStarted())
            return false;
        if (!holdStdin)
            process_.closeWriteChannel();
        return true;
    }
    bool WaitForLine(const QByteArray& line)
    {
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(30000))
                return false;
        }
        return process_.readLine().trimmed() == line;
    }
    void Go() { process_.closeWriteChannel(); }
    // True when the process ended by itself with exit status 0.
    bool Finish()
    {
        return process_.waitForFinished(60000) && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }
    QString Errors() { return QString::fromLocal8Bit(process_.readAllStandardError()); }
    qint64 ProcessId() const { return process_.processId(); }

private:
    QProcess process_;
};

std::set<std::string> PathsOf(const Rows& rows)
{
    std::set<std::string> paths;
    for (size_t row = 1; row < rows.size(); ++row)
        paths.insert(rows[row].back());
    return paths;
}

} // namespace

class StartupProcessTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        program = new ProgramFolder;
        QVERIFY(program->IsValid());
    }
    void cleanupTestCase() { delete program; }
    void init()
    {
        QFile::remove(QString::fromStdString(program->Path("rows.csv")));
        QFile::remove(QString::fromStdString(program->Path("vemorin.ini")));
    }

    // A file manager starts one process per selected item; the first collects, the others hand
    // their path over and end without a window.
    void theFileManagerModeGathersThreeProcessesIntoOneWindow()
    {
        CTempFolder folder;
        const std::vector<std::string> paths = {folder.Write("first.txt", "one\n"),
                                                folder.Write("second.sh", "#!/bin/sh\n"),
                                                folder.MakeDirectory("third")};
        folder.Write("third/inside.c", "int main(void) { return 0; }\n");
        Instance collector;
        QVERIFY(collector.Start({QStringLiteral("shell"), QString::fromStdString(paths[0])}, true));
        QVERIFY(collector.WaitForLine("collecting"));
        for (size_t i = 1; i < paths.size(); ++i) {
            Instance sender;
            QVERIFY(sender.Start({QStringLiteral("shell"), QString::fromStdString(paths[i])}));
            QVERIFY2(sender.Finish(), qPrintable(sender.Errors()));
        }
        QVERIFY2(!QFile::exists(QString::fromStdString(program->Path("rows.csv"))), "a sender showed a window");
        collector.Go();
        QVERIFY2(collector.Finish(), qPrintable(collector.Errors()));
        const Rows rows = ParseCsv(ReadFile(program->Path("rows.csv")));
        QVERIFY(!rows.empty());
        QCOMPARE(rows[0], (std::vector<std::string>{"Name", "Description", "Type", "Extension", "Encoding", "Path"}));
        QCOMPARE(PathsOf(rows), (std::set<std::string>{paths[0], paths[1], paths[2] + "/inside.c"}));
        // Several paths are named by their parents, so that one can tell them apart.
        QCOMPARE(rows[1][0], std::string("first.txt"));
    }

    // Another user made the shared folder /tmp/vemorin-<uid> first, and there is no runtime
    // directory: the selection still opens in one window, through the user's cache folder, and
    // the window tells the user so once. The other user's folder is mounted over the name in a
    // mount namespace of this test's own.
    void aSharedFolderOfAnotherUserIsToldOnceAndReplaced()
    {
        const std::string shared = "/tmp/vemorin-" + std::to_string(geteuid());
        const std::string theirs = program->Path("theirs");
        if (!EnterPrivateMountNamespace())
            QSKIP("a mount namespace of the test's own needs root");
        QVERIFY(mkdir(theirs.c_str(), 0700) == 0 && chown(theirs.c_str(), 65534, 65534) == 0);
        mkdir(shared.c_str(), 0700); // the mount point; the program makes it as well
        QVERIFY(mount(theirs.c_str(), shared.c_str(), nullptr, MS_BIND, nullptr) == 0);
        struct CUnmount {
            std::string path;
            ~CUnmount() { umount2(path.c_str(), MNT_DETACH); }
        } unmount{shared};
        CTempFolder folder;
        const std::vector<std::string> paths = {folder.Write("first.txt", "one\n"),
                                                folder.Write("second.txt", "two\n")};
        const QString warning =
            QStringLiteral("Warning: The folder %1 can not be used").arg(QString::fromStdString(shared));
        for (int told : {1, 0}) {
            QFile::remove(QString::fromStdString(program->Path("rows.csv")));
            std::vector<std::unique_ptr<Instance>> instances;
            for (size_t i = 0; i < paths.size(); ++i) {
                instances.push_back(std::make_unique<Instance>());
                instances.back()->SetEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), QString());
                instances.back()->SetEnvironment(QStringLiteral("XDG_CACHE_HOME"),
                                                 QString::fromStdString(program->Path("cache")));
            }
            Instance& collector = *instances[0];
            QVERIFY(collector.Start({QStringLiteral("shell"), QString::fromStdString(paths[0])}, true));
            QVERIFY(collector.WaitForLine("collecting"));
            QVERIFY(instances[1]->Start({QStringLiteral("shell"), QString::fromStdString(paths[1])}));
            QVERIFY2(instances[1]->Finish(), qPrintable(instances[1]->Errors()));
            collector.Go();
            QVERIFY(collector.Finish());
            const QString errors = collector.Errors();
            QCOMPARE(errors.count(warning), told);
            QCOMPARE(PathsOf(ParseCsv(ReadFile(program->Path("rows.csv")))),
                     (std::set<std::string>(paths.begin(), paths.end())));
        }
    }

    // A file manager that starts one process with the whole selection: that process shows it
    // at once, without collecting from others (standard input stays open, at which a collector
    // would wait).
    void aSelectionGivenAsArgumentsIsOneWindowAtOnce()
    {
        CTempFolder folder;
        const std::vector<std::string> paths = {folder.Write("one.txt", "one\n"),
                                                folder.Write("two words.sh", "#!/bin/sh\n"),
                                                folder.MakeDirectory("three")};
        folder.Write("three/inside.c", "int main(void) { return 0; }\n");
        Instance instance;
        QStringList arguments{QStringLiteral("shell")};
        for (const std::string& path : paths)
            arguments << QString::fromStdString(path);
        QVERIFY(instance.Start(arguments, true));
        QVERIFY2(instance.Finish(), qPrintable(instance.Errors()));
        const Rows rows = ParseCsv(ReadFile(program->Path("rows.csv")));
        QCOMPARE(PathsOf(rows), (std::set<std::string>{paths[0], paths[1], paths[2] + "/inside.c"}));
    }

    // The file-manager extension starts one process and sends every path to its own socket.
    void theExtensionModeTakesThePathsSentToItsSocket()
    {
        CTempFolder folder;
        const std::vector<std::string> paths = {folder.Write("a.txt", "alpha\n"), folder.Write("b name.txt", "beta\n")};
        Instance instance;
        QVERIFY(instance.Start({QStringLiteral("shellext")}, true));
        QVERIFY(instance.WaitForLine("collecting"));
        const std::string runtime = program->Path("runtime") + "/vemorin/";
        for (const std::string& path : paths) {
            platform::CMailslotClient client;
            QVERIFY(client.Open(runtime, ShellExtMailslotName(uint32_t(instance.ProcessId()))));
            const std::string message = path + '\0';
            QCOMPARE(client.Write(message.data(), message.size()), long(message.size()));
        }
        instance.Go();
        QVERIFY2(instance.Finish(), qPrintable(instance.Errors()));
        QCOMPARE(PathsOf(ParseCsv(ReadFile(program->Path("rows.csv")))),
                 (std::set<std::string>(paths.begin(), paths.end())));
    }

    // A path on the command line includes subdirectories and PE resources and leaves out the
    // exclusion filters, whatever the options say, and the options file is not written.
    void aPathRunForcesThreeOptionsForItselfOnly()
    {
        CTempFolder folder;
        const std::string dir = folder.MakeDirectory("tree");
        folder.MakeDirectory("tree/sub");
        const std::string text = folder.Write("tree/sub/deep.txt", "deep text\n");
        const std::vector<uint8_t> image = CPeBuilder(CPeBuilder::Kind::Pe32Plus).AddIconGroup(1, 1033, 2).Build();
        const std::string exe = folder.Write("tree/tool.exe", std::string(image.begin(), image.end()));
        const std::string options = "[Vemorin]\r\nIncludeSubDirectories=0\r\nEnableFolderExclusionFilters=1\r\n"
                                    "FolderExclusionFilters=*.txt\r\nIncludePeResources=0\r\n";
        std::ofstream(program->Path("vemorin.ini"), std::ios::binary) << options;
        Instance instance;
        QVERIFY(instance.Start({QString::fromStdString(dir)}));
        QVERIFY2(instance.Finish(), qPrintable(instance.Errors()));
        const Rows rows = ParseCsv(ReadFile(program->Path("rows.csv")));
        const std::set<std::string> paths = PathsOf(rows);
        QVERIFY(paths.count(text)); // subdirectories in, filters out
        size_t resourceRows = 0;
        for (size_t row = 1; row < rows.size(); ++row)
            resourceRows += rows[row][0].find(" PE Resource") != std::string::npos;
        QVERIFY2(resourceRows > 0, "PE resources were not parsed");
        QCOMPARE(ReadFile(program->Path("vemorin.ini")), options);
    }

    // Every path on the command line is analysed, and Qt's options, which Qt takes, are none.
    void severalPathsAreAllAnalysedAndQtsOptionsAreNone()
    {
        CTempFolder folder;
        const std::string first = folder.Write("first.txt", "one\n");
        const std::string tree = folder.MakeDirectory("tree");
        const std::string inside = folder.Write("tree/inside.txt", "two\n");
        Instance instance;
        QVERIFY(instance.Start({QStringLiteral("-reverse"), QString::fromStdString(first), QStringLiteral("-style"),
                                QStringLiteral("fusion"), QString::fromStdString(tree)}));
        QVERIFY2(instance.Finish(), qPrintable(instance.Errors()));
        const Rows rows = ParseCsv(ReadFile(program->Path("rows.csv")));
        QCOMPARE(PathsOf(rows), (std::set<std::string>{first, inside}));
    }

    // A path run only reads the options: without an options file it leaves none behind.
    void aPathRunCreatesNoOptionsFile()
    {
        CTempFolder folder;
        const std::string file = folder.Write("plain.txt", "plain text\n");
        Instance instance;
        QVERIFY(instance.Start({QString::fromStdString(file)}));
        QVERIFY2(instance.Finish(), qPrintable(instance.Errors()));
        QVERIFY(ReadFile(program->Path("rows.csv")).find(file) != std::string::npos);
        QVERIFY(!QFile::exists(QString::fromStdString(program->Path("vemorin.ini"))));
    }

    void aRunWithoutArgumentsSavesTheOptionsAtTheEnd()
    {
        std::ofstream(program->Path("vemorin.ini"), std::ios::binary) << "[Vemorin]\r\nIncludeSubDirectories=0\r\n";
        Instance instance;
        QVERIFY(instance.Start({}));
        QVERIFY2(instance.Finish(), qPrintable(instance.Errors()));
        QVERIFY(QFile::exists(QString::fromStdString(program->Path("rows.csv"))));
        QVERIFY(PathsOf(ParseCsv(ReadFile(program->Path("rows.csv")))).empty());
        const std::string saved = ReadFile(program->Path("vemorin.ini"));
        QVERIFY2(saved.find("IncludeSubDirectories=0") != std::string::npos, saved.c_str());
        QVERIFY2(saved.find("DisplayAllMatch=0") != std::string::npos, saved.c_str());
    }

    // Options that cannot be saved are not lost without a word: the run ends with an error box
    // that names the file and the reason. A folder in place of the options file beside the
    // program sends them to the configuration folder, here one below /dev/null.
    void optionsThatCannotBeSavedAreToldAtTheEnd()
    {
        const QString besideProgram = QString::fromStdString(program->Path("vemorin.ini"));
        QVERIFY(QDir().mkdir(besideProgram));
        Instance instance;
        instance.SetEnvironment(QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/dev/null"));
        QVERIFY(instance.Start({}));
        const bool finished = instance.Finish();
        const QString errors = instance.Errors();
        QDir().rmdir(besideProgram);
        QVERIFY2(finished, qPrintable(errors));
        const QString expected = QStringLiteral("Error: The options could not be saved to "
                                                "/dev/null/vemorin/vemorin.ini:\r\n%1.")
                                     .arg(QString::fromLocal8Bit(std::strerror(ENOTDIR)));
        QVERIFY2(errors.contains(expected), qPrintable(errors));
    }

    // The help switches and "--version" answer on standard output, also where there is no
    // display at all (a terminal over ssh), and touch nothing else.
    void aHelpSwitchAnswersOnStandardOutputWithoutADisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("answer");
        const QString help = QStringLiteral(
            "vemorin FilePath... : opens the specified files and folders in Vemorin\n"
            "vemorin shell FilePath : the same from the file manager; the files of one selection open in one window\n"
            "vemorin --help : shows this text\n"
            "vemorin --version : shows the version\n"
            "Qt's own options (-platform NAME, -style NAME, -reverse and the others) are taken before the paths\n");
        for (const char* option : {"-?", "/h", "--HELP", "help", "-h", "--help"})
            QTest::newRow(option) << QString::fromLatin1(option) << help;
        QTest::newRow("--version") << QStringLiteral("--version")
                                   << QStringLiteral("vemorin %1\n").arg(QStringLiteral(VEMORIN_VERSION_TEXT));
    }
    void aHelpSwitchAnswersOnStandardOutputWithoutADisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, answer);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* display : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(display));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(program->Path("runtime")));
        process.setProcessEnvironment(environment);
        process.start(QString::fromStdString(program->Path("vemorin")), {QStringLiteral("some/path"), option});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(process.readAllStandardOutput()), answer);
        QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()), QString());
        QVERIFY(!QFile::exists(QString::fromStdString(program->Path("vemorin.ini"))));
        QVERIFY(!QFile::exists(QString::fromStdString(program->Path("rows.csv"))));
    }

    // Without a display the program says so in one line, names the command-line program that
    // needs none, and ends with 1 (not Qt's abort), whether no display is named or the one
    // named cannot be reached.
    void withoutADisplayTheProgramSaysSoInOneLine_data()
    {
        QTest::addColumn<QString>("display"); // null: unset
        QTest::addColumn<QString>("platform");
        QTest::newRow("no display named") << QString() << QString();
        QTest::newRow("an X display that is not there") << QStringLiteral(":97") << QString();
        QTest::newRow("the X platform asked for") << QString() << QStringLiteral("xcb");
    }
    void withoutADisplayTheProgramSaysSoInOneLine()
    {
        QFETCH(QString, display);
        QFETCH(QString, platform);
        CTempFolder folder;
        const std::string file = folder.Write("note.txt", "text\n");
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "VEMORIN_TEST_ROWS_FILE"})
            environment.remove(QString::fromLatin1(variable));
        if (!display.isNull())
            environment.insert(QStringLiteral("DISPLAY"), display);
        if (!platform.isNull())
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(program->Path("runtime")));
        process.setProcessEnvironment(environment);
        process.start(QString::fromStdString(program->Path("vemorin")), {QString::fromStdString(file)});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(errors.count(QLatin1Char('\n')), 1);
        QVERIFY2(errors.startsWith(QStringLiteral("vemorin: no display found")), qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("vemorin-cli")), qPrintable(errors));
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        QVERIFY(!QFile::exists(QString::fromStdString(program->Path("vemorin.ini"))));
    }
};

QTEST_MAIN(StartupProcessTest)
#include "StartupProcessTest.moc"
