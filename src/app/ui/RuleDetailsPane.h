#pragma once
// "Why this answer": a pane under the results list that tells, for the selected row, which rule
// of the magic database printed its description (source file, line and the line itself, and
// the strength libmagic ranked it with), or that a built-in test of the library did, and the
// item's other candidates with their strengths.

#include <QTextBrowser>

#include <string>

class CMatchCandidates;
class CResultList;

class CRuleDetailsPane : public QTextBrowser {
    Q_OBJECT
public:
    explicit CRuleDetailsPane(QWidget* parent);

    // Explains row of list (none for -1). databasePath: the database in use, whose folder holds
    // the source files. candidates finds the other matches of a best-match row.
    void ShowRow(const CResultList& list, int row, const std::string& databasePath, CMatchCandidates& candidates);
};
