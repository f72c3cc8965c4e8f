/*
 * Builds the results list and the rule pane under it, and switches the two between file rows and a
 * database listing. Create comes first: it makes both widgets and ties the list's selection
 * changes and model resets to the pane, which is then filled again from the store. SetLayout must
 * also have been called before either switch of mode, since both go on to the layout. listingMode_
 * decides how a sort compares and whether the pane explains a row.
 */
#include "app/ui/ResultsArea.h"

#include "app/WindowTitle.h"
#include "app/ui/DatabaseCommands.h"
#include "app/ui/OpenWithCommands.h"
#include "app/ui/RuleDetailsPane.h"
#include "app/ui/WindowLayout.h"
#include "results/ResultList.h"
#include "results/ui/ListPlaceholder.h"
#include "results/ui/ListView.h"
#include "results/ui/ResultListModel.h"
#include "support/ui/DialogBase.h"

#include <QItemSelectionModel>
#include <QSplitter>

namespace {

constexpr int kListControl = 1001;
constexpr int kColumnWidths[kRowTextCount] = {220, 300, 120, 100, 110, 280};
// The widths a database listing gives its strength and source columns.
constexpr int kStrengthWidth = 80;
constexpr int kSourceWidth = 180;

} // namespace

CResultsArea::CResultsArea(CDialogBase& window, CResultList& results, CDatabaseCommands& database)
    : window_(window), results_(results), database_(database)
{ }

QSplitter& CResultsArea::Create(CListViewEvents& events, COpenWithCommands& openWith)
{
    list_ = new CListView(results_, &events, &window_);
    list_->setObjectName(QStringLiteral("control%1").arg(kListControl));
    for (int column = 0; column < kRowTextCount; ++column)
        list_->AddColumn(ColumnTitle(column), kColumnWidths[column]);
    openWith.AddMenuItems(list_->ContextMenu());
    list_->SetMenuIcons();
    new CListPlaceholder(*list_);
    QObject::connect(list_, &CListView::HeaderSortRequested, &window_, [this](int column) {
        // The mode is read when the header is clicked, so this one connection serves both modes.
        // As numbers 90 sorts before 100; as text it would come after.
        const bool strengths = listingMode_ && column == kColumnStrength;
        results_.SetSortKind(strengths ? SortKind::UnsignedDecimal : SortKind::Text);
    });

    auto* splitter = new QSplitter(Qt::Vertical, &window_);
    ruleDetails_ = new CRuleDetailsPane(splitter);
    splitter->addWidget(list_);
    splitter->addWidget(ruleDetails_);
    splitter->setStretchFactor(0, 1);
    // The view hears of a selection first and hands it to the store, so the store tells this
    // slot the selection the user sees.
    QObject::connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, &window_,
                     [this] { ShowRuleDetails(); });
    QObject::connect(&list_->Model(), &QAbstractItemModel::modelReset, &window_, [this] { ShowRuleDetails(); });
    return *splitter;
}

void CResultsArea::Clear(const std::vector<std::string>& titled)
{
    window_.setWindowTitle(QString::fromStdString(WindowTitleFor(titled)));
    list_->Clear();
    list_->ClearSortIndicator();
}

void CResultsArea::ClearForResults(const std::vector<std::string>& paths)
{
    if (!list_)
        return;
    Clear(paths);
    listingMode_ = false;
    for (int column : {kColumnName, kColumnPath})
        list_->SetColumnTitle(column, ColumnTitle(column));
    layout_->EndListing();
}

void CResultsArea::ClearForListing(const std::string& databasePath)
{
    Clear({databasePath});
    listingMode_ = true;
    // Has to run before the widths below are set: it records the current widths as those of the
    // results, and ClearForResults brings them back.
    layout_->BeginListing();
    list_->SetColumnTitle(kColumnStrength, ColumnTitle(kColumnStrength, true));
    list_->SetColumnWidth(kColumnStrength, kStrengthWidth);
    list_->SetColumnTitle(kColumnSource, ColumnTitle(kColumnSource, true));
    list_->SetColumnWidth(kColumnSource, kSourceWidth);
}

void CResultsArea::DestroyList()
{
    delete list_;
    // The null pointer turns a later ClearForResults into a no-op.
    list_ = nullptr;
}

void CResultsArea::ShowRuleDetails()
{
    if (!ruleDetails_)
        return;
    if (listingMode_) {
        // Rows of a listing have no answer to explain, so whatever the pane still shows is
        // removed.
        ruleDetails_->clear();
        return;
    }
    ruleDetails_->ShowRow(results_, results_.GetFirstSelected(), database_.Path(), database_.Candidates());
}
