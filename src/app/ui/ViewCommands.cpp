#include "app/ui/ViewCommands.h"

#include "app/ui/MainDialog.h"
#include "results/ui/ListView.h"
#include "results/ui/SearchBar.h"
#include "support/Prompt.h"

namespace {
constexpr int kEveryColumn = -1;
} // namespace

void CViewCommands::Search(SearchStep step)
{
    CListView* list = window_.ResultsList();
    CSearchBar* bar = window_.SearchBar();
    if (!list || !bar)
        return;
    const std::string text = bar->Text();
    if (list->Find(step, text, kEveryColumn, bar->UseRegularExpression()))
        list->setFocus(Qt::OtherFocusReason);
    else
        window_.MessageBox(FormatSearchFailure(step != SearchStep::First, text), MessageInformation);
}

void CViewCommands::ShowMismatchesOnly()
{
    if (window_.ResultsList() && window_.SearchBar())
        window_.ResultsList()->SetMismatchesOnly(window_.SearchBar()->MismatchesOnly());
}

void CViewCommands::ToggleDisplayAll(bool checked)
{
    if (window_.IsListingMode() || window_.Results().GetItemCount() == 0)
        return; // the button keeps its state; the next job reads it
    if (window_.IsRunning()) {
        window_.ShowBusyMessage();
        return;
    }
    if (window_.Results().GetItemCount() > CMainDialog::kRowsBeforeReparseQuestion &&
        window_.MessageBox("Do you want to reparse current files ?", MessageQuestionYesNo) != kIdYes)
        return;
    // The job takes its options from the toolbar: a toggle asked for by other means shows there.
    if (window_.Toolbar())
        window_.Toolbar()->SetButtonChecked(CMainDialog::kDisplayAllMatch, checked);
    Reparse(checked);
}

void CViewCommands::ReparseCurrentFiles()
{
    if (window_.IsRunning()) {
        window_.ShowBusyMessage();
        return;
    }
    if (window_.IsListingMode() || window_.Results().GetItemCount() == 0)
        return;
    Reparse(window_.Toolbar() && window_.Toolbar()->IsButtonChecked(CMainDialog::kDisplayAllMatch));
}

void CViewCommands::Reparse(bool displayAll)
{
    // The rows come back in the order they were first analysed: no arrow may claim another.
    if (window_.ResultsList())
        window_.ResultsList()->ClearSortIndicator();
    CAnalysisHost& host = window_.Host();
    window_.StartJob([&host, displayAll] { host.ReparseCurrentFiles(displayAll); });
}
