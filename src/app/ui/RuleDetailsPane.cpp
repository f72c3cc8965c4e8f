/*
 * Turns a row's record into a small HTML page: the description, the rule behind it, the rule's
 * source line where it can be read, and the competing candidates. ShowRow builds the page afresh
 * on every call and keeps nothing between calls. A row that is one of several matches finds its
 * rivals among the neighbouring rows, while a best-match row has them looked up through
 * CMatchCandidates. Descriptions, file names and source lines pass through Html before they join
 * the markup.
 */
#include "app/ui/RuleDetailsPane.h"

#include "engine/MatchCandidates.h"
#include "fs/PathUtils.h"
#include "results/ResultList.h"

#include <fstream>

namespace {

QString Html(const std::string& text)
{
    return QString::fromStdString(text).toHtmlEscaped();
}

// The line of the source file, as the rule stands there; empty when it cannot be read.
std::string SourceLine(const std::string& databasePath, const std::string& file, uint32_t line)
{
    // Lines count from 1, so 0 means that no line is known. The file name is joined to the
    // database path, which works only when that path is a folder.
    if (file.empty() || line == 0 || !IsDirectory(databasePath))
        return {};
    std::ifstream in(databasePath + "/" + file);
    std::string text;
    for (uint32_t n = 0; n < line && std::getline(in, text); ++n) { }
    return in ? text : std::string();
}

QString RuleText(RuleOrigin origin, const std::string& file, uint32_t line, uint64_t strength)
{
    if (origin == RuleOrigin::BuiltIn)
        return QStringLiteral("built-in test of the magic library (no rule of the database)");
    if (origin != RuleOrigin::Database)
        return QStringLiteral("printed by the database; which rule is not known for certain");
    QString text = file.empty() ? QStringLiteral("line %1 of the compiled database").arg(line)
                                : QStringLiteral("%1, line %2").arg(Html(file)).arg(line);
    // A strength of 0 is left out of the text.
    if (strength)
        text += QStringLiteral(", strength %1").arg(strength);
    return text;
}

// The rows of the item that row belongs to: its neighbours with the same path and item.
std::vector<int> RowsOfItem(const CResultList& list, int row)
{
    const std::string path = list.GetItemText(row, kColumnPath);
    ListItemData data;
    list.GetItemRecord(row, data);
    auto same = [&](int other) {
        ListItemData d;
        return list.GetItemRecord(other, d) && BaseRowKind(d.kind) == kRowKindOneOfSeveral &&
               d.userData == data.userData && list.GetItemText(other, kColumnPath) == path;
    };
    // Grows the span from the row in both directions and stops at the first neighbour that
    // differs, so an item's rows must be adjacent. If row 5 is asked for and rows 4 to 7 match,
    // first ends at 4 and last at 7. The row itself is included without a test.
    int first = row, last = row;
    while (first > 0 && same(first - 1))
        --first;
    while (last + 1 < list.GetItemCount() && same(last + 1))
        ++last;
    std::vector<int> rows;
    for (int r = first; r <= last; ++r)
        rows.push_back(r);
    return rows;
}

QString CandidateLine(bool chosen, const std::string& description, const QString& rule)
{
    const QString item = Html(description) + QStringLiteral(" <span style='color:#555'>(") + rule +
                         QStringLiteral(")</span>");
    return QStringLiteral("<li>") + (chosen ? QStringLiteral("<b>") + item + QStringLiteral("</b>") : item) +
           QStringLiteral("</li>");
}

} // namespace

CRuleDetailsPane::CRuleDetailsPane(QWidget* parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("ruleDetails"));
    setOpenLinks(false);
    setMinimumHeight(60);
    setPlaceholderText(QStringLiteral("Select a row to see which rule gave its answer."));
}

void CRuleDetailsPane::ShowRow(const CResultList& list, int row, const std::string& databasePath,
                               CMatchCandidates& candidates)
{
    ListItemData record;
    // A row of -1 or one without a record empties the pane, which lets the placeholder text show
    // again.
    if (row < 0 || !list.GetItemRecord(row, record)) {
        clear();
        return;
    }
    const uint64_t kind = BaseRowKind(record.kind);
    const std::string description = list.GetItemText(row, kColumnDescription);
    QString html = QStringLiteral("<b>Why this answer:</b> ") + Html(description) + QStringLiteral("<br>");
    // Only the two match kinds have a rule to tell of; other rows get a fixed sentence and end
    // here.
    if (IsPeResourceRow(record.kind) || (kind != kRowKindMatch && kind != kRowKindOneOfSeveral)) {
        html += QStringLiteral("No rule: this row is not a match of the database.");
        setHtml(html);
        return;
    }
    const MatchRule& rule = record.rule;
    // sourceFile may be null, and a std::string must not be built from a null pointer.
    const std::string file = rule.sourceFile ? rule.sourceFile : "";
    const RuleOrigin origin = static_cast<RuleOrigin>(rule.origin);
    html += QStringLiteral("Rule: ") + RuleText(origin, file, rule.line, rule.strength);
    if (origin == RuleOrigin::Database) {
        const std::string source = SourceLine(databasePath, file, rule.line);
        if (!source.empty())
            html += QStringLiteral("<pre style='margin:2px 0 2px 12px'>") + Html(source) + QStringLiteral("</pre>");
    }
    QString others;
    int count = 0;
    if (kind == kRowKindOneOfSeveral) {
        // The rivals are already in the list, so they are read from it in list order, and the row
        // asked for is the one set in bold.
        for (int r : RowsOfItem(list, row)) {
            ListItemData d;
            list.GetItemRecord(r, d);
            ++count;
            others += CandidateLine(r == row, list.GetItemText(r, kColumnDescription),
                                    RuleText(static_cast<RuleOrigin>(d.rule.origin),
                                             d.rule.sourceFile ? d.rule.sourceFile : "", d.rule.line, d.rule.strength));
        }
    } else if (!record.userData) {
        // A best-match row of a file: its other candidates are asked for now.
        for (const MatchCandidate& c : candidates.Find(databasePath, list.GetItemText(row, kColumnPath))) {
            // With every match asked for, the text test words the row's own match differently.
            const bool same = c.origin == origin && c.sourceFile == file && c.sourceLine == rule.line;
            others += CandidateLine(same || c.description == description, c.description,
                                    RuleText(c.origin, c.sourceFile, c.sourceLine, c.strength));
            ++count;
        }
    }
    // A single candidate is the answer already explained above, so the list appears only from two
    // on.
    if (count > 1)
        html += QStringLiteral("<br><b>Candidates</b>, in the order libmagic tried their rules:<ol style='margin:0'>") +
                others + QStringLiteral("</ol>");
    setHtml(html);
}
