#pragma once
// The program's icons by their resource numbers. Each comes from the freedesktop icon theme
// when the theme has a fitting one, else from the SVG drawn for the program (resources/icons),
// so that every button and menu entry has an icon on a machine without any theme.

#include <QIcon>
#include <QImage>

enum class IconResource : int {
    Program = 101,
    RegularExpression = 103,
    Search = 104,
    SearchNext = 105,
    SearchPrevious = 106,
    CopySelected = 107,
    CopyAll = 108,
    SaveSelected = 109,
    SaveAll = 110,
    ParseFiles = 111,
    ParseDirectory = 112,
    DisplayAllMatch = 114,
    SelectDatabase = 115,
    ListDatabase = 116,
    CheckDatabase = 118,
    CompileDatabase = 119,
    IncludeSubdirectories = 120,
    DirectoryFilters = 121,
    CancelActive = 124,
    Properties = 127,
    OpenLocation = 128,
    TextEditor = 129,
    HexEditor = 130,
    Cancel = 131,
    Options = 132,
    Help = 133,
    About = 134,
    CheckUpdate = 135,
    BugReport = 136,
    Donation = 137,
    ReloadDatabase = 146,
    PeResources = 148,
    Archives = 149,
    PeResourceFilters = 153,
    Mismatch = 154,
    ButtonOk = 160,
    ButtonCancel = 161,
};

// Null only when neither the theme nor the program's resources have the icon.
QIcon LoadProgramIcon(IconResource resource);
// The program's own drawing, never the theme's: what a machine without a theme shows.
QIcon LoadBuiltInIcon(IconResource resource);
// Every icon the program uses, for checks that none is missing.
const std::vector<IconResource>& AllIconResources();

// The grey form of an image: every pixel keeps its alpha and, unless it is black, takes the
// luminance 0.299 red + 0.587 green + 0.114 blue in each channel. Black stays black, so that
// outlines stay crisp on a disabled button.
QImage GreyImage(const QImage& image);
// The icon with its grey form as the disabled image, at the sizes given.
QIcon WithGreyDisabledForm(const QIcon& icon, const QList<QSize>& sizes);
