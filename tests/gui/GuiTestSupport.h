#pragma once

#include <string>
#include <vector>

#include <QWidget>
// What the widget tests share: a scripted prompt that never waits for a user, folders of real
// files (the shared temporary folder), and the folder the screenshots go to.

#include "common/TempFolder.h"
#include "support/ui/QtPrompt.h"

#include <QHeaderView>
#include <QString>

#include <memory>
#include <string>

// Installs a CQtPrompt in unattended mode for the life of the object.
class CScriptedPrompt {
public:
    CScriptedPrompt();
    ~CScriptedPrompt();
    CQtPrompt& operator*() { return prompt_; }
    CQtPrompt* operator->() { return &prompt_; }
    // The texts of the boxes answered so far.
    std::vector<std::string> Texts() const;

private:
    CQtPrompt prompt_;
    CPrompt* previous_;
};

// build/bin/screenshots, created on demand.
QString ScreenshotFolder();

// The Database option of a window test: the default, "magic", when the set-up could stage the
// source folder, else the compiled file beside it. Without the folder the default warns that
// it is missing (as it must), which tests that expect no box do not want to hear.
std::string TestDatabaseOption();

// Which way the sort arrow painted in a header section points, found from the pixels: the
// section painted with its arrow against the same section painted without one. An up arrow is
// narrow at its top.
enum class PaintedArrow { None, Up, Down };
PaintedArrow SortArrowPainted(QHeaderView& header, int section);

// Drops the paths on the window as a file manager does: a text/uri-list, enter then drop.
void Drop(QWidget& window, const std::vector<std::string>& paths, QPoint at = QPoint(20, 20));
