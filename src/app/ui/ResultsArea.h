#pragma once
// The middle of the main window: the results list over the rule pane ("why this answer" for the
// selected row), in a splitter the user sizes. The list shows either the rows of files or a
// database listing; the listing gives two columns titles and widths of its own, and its first
// column, the rules' strengths, sorts as numbers.

#include <string>
#include <vector>

class CDatabaseCommands;
class CDialogBase;
class CListView;
class CListViewEvents;
class COpenWithCommands;
class CResultList;
class CRuleDetailsPane;
class CWindowLayout;
class QSplitter;

class CResultsArea {
public:
    // None is owned; all outlive the area.
    CResultsArea(CDialogBase& window, CResultList& results, CDatabaseCommands& database);

    // Builds the list, whose menu has the open-with entries and reports to events, and the pane.
    QSplitter& Create(CListViewEvents& events, COpenWithCommands& openWith);
    // The window's layout keeps the results' column widths across a listing.
    void SetLayout(CWindowLayout& layout) { layout_ = &layout; }

    // Null before Create.
    CListView* List() const { return list_; }
    CRuleDetailsPane* RuleDetails() const { return ruleDetails_; }
    bool IsListingMode() const { return listingMode_; }

    // Empties the list for a job over these paths, which the title then names.
    void ClearForResults(const std::vector<std::string>& paths);
    // Empties the list for the listing of a database, which the title then names.
    void ClearForListing(const std::string& databasePath);
    // Drops the list ahead of the store it shows, whose model hears from the store.
    void DestroyList();

private:
    void Clear(const std::vector<std::string>& titled);
    void ShowRuleDetails();

    CDialogBase& window_;
    CResultList& results_;
    CDatabaseCommands& database_;
    CListView* list_ = nullptr;
    CRuleDetailsPane* ruleDetails_ = nullptr;
    CWindowLayout* layout_ = nullptr;
    bool listingMode_ = false;
};
