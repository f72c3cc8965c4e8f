// vemorin: the desktop program. It loads the options, shows the main window until the user
// closes it, and saves the options of a run without arguments.

#include "app/AppOptions.h"
#include "app/ui/MainDialog.h"
#include "support/ui/Icons.h"
#include "support/ui/QtPrompt.h"

#include <QApplication>
#include <QDir>

#include <sys/stat.h>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vemorin"));
    QApplication::setWindowIcon(LoadProgramIcon(IconResource::Program));

    CQtPrompt prompt;
    CPrompt::Install(&prompt);

    AppOptions options;
    const std::string optionsFile = GetOptionsFilePath();
    options.Load(optionsFile);

    // One path on the command line is analysed at once: a folder as a tree, anything else as a
    // file. Its run leaves the stored options alone.
    StartupRequest request;
    if (argc > 1) {
        struct stat info {};
        request.path = argv[1];
        request.kind = stat(argv[1], &info) == 0 && S_ISDIR(info.st_mode) ? StartupRequest::Directory
                                                                            : StartupRequest::File;
    }

    {
        CMainDialog window(options, argc > 1 ? &request : nullptr);
        window.ShowModal(nullptr, IconResource::Program);
    }
    if (argc <= 1)
        options.Save(optionsFile);
    CPrompt::Install(nullptr);
    return 0;
}
