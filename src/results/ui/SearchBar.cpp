/*
 * Builds the edit and the toolbar as two rebar bands and merges Enter in the edit and the button
 * clicks into the one Command signal. The signal carries just a number; Text, UseRegularExpression
 * and MismatchesOnly read the widgets on each call, so no copy of the input is kept here.
 */
#include "results/ui/SearchBar.h"

#include "results/ui/Rebar.h"
#include "results/ui/Toolbar.h"
#include "support/ui/Icons.h"

#include <QLineEdit>

CSearchBar::CSearchBar(CRebar& rebar) : QObject(&rebar)
{
    edit_ = new QLineEdit(&rebar);
    edit_->setObjectName(QStringLiteral("control100"));
    edit_->setClearButtonEnabled(false);
    edit_->setFixedWidth(120);
    rebar.AddSearchBand(edit_);
    connect(edit_, &QLineEdit::returnPressed, this, [this] { emit Command(kSearchCommand); });

    toolbar_ = new CToolbar(&rebar);
    const auto add = [this](int command, ButtonKind kind, IconResource icon, const char* text) {
        const QIcon image = LoadProgramIcon(icon);
        toolbar_->AddButton(command, kind, image, {}, image, text);
    };
    add(kRegularExpressionCommand, ButtonKind::Check, IconResource::RegularExpression, "Regular Expression Search");
    add(kSearchCommand, ButtonKind::Push, IconResource::Search, "Search String");
    add(kSearchNextCommand, ButtonKind::Push, IconResource::SearchNext, "Search Next String");
    add(kSearchPreviousCommand, ButtonKind::Push, IconResource::SearchPrevious, "Search Previous String");
    add(kMismatchesOnlyCommand, ButtonKind::Check, IconResource::Mismatch,
        "Show Mismatches Only\r\n(files whose name has an extension that does not fit their content)");
    rebar.AddToolbarBand(toolbar_, false);
    // A click on the regular-expression button stops here, since it only sets the state that
    // UseRegularExpression returns. The mismatch button's click is passed on, and Qt toggles a
    // check button before reporting the click, so MismatchesOnly already gives the new state.
    connect(toolbar_, &CToolbar::CommandTriggered, this, [this](int command) {
        if (command != kRegularExpressionCommand)
            emit Command(command);
    });
}

std::string CSearchBar::Text() const
{
    return edit_->text().toStdString();
}

bool CSearchBar::UseRegularExpression() const
{
    return toolbar_->IsButtonChecked(kRegularExpressionCommand);
}

bool CSearchBar::MismatchesOnly() const
{
    return toolbar_->IsButtonChecked(kMismatchesOnlyCommand);
}
