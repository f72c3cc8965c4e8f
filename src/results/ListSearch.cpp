/*
 * Walks the rows one by one from a start row in a given direction, tests their cells with a
 * matcher built once per search, and selects the first row that hits. The public calls differ in
 * start row and direction and all end in Search. No position is kept between calls: a next or
 * previous search reads the selection again, so selecting another row moves where it continues.
 */
#include "results/ListSearch.h"

#include <algorithm>
#include <optional>

#include "results/SearchPattern.h"
#include "support/Text.h"

namespace {

class CCellMatcher {
public:
    CCellMatcher(std::string_view text, bool useRegularExpression)
    {
        if (useRegularExpression)
            pattern_.emplace(text);
        else
            folded_ = text::FoldedKey(text);
    }

    // False for a pattern that did not compile; Search then reports nothing found, just as for a
    // text without a hit.
    bool Ready() const { return !pattern_ || pattern_->IsCompiled(); }

    bool Matches(std::string_view cell) const
    {
        if (!pattern_)
            return text::FoldedKey(cell).find(folded_) != std::string::npos;
        bool matched = false;
        return pattern_->MatchWhole(cell, matched) && matched;
    }

private:
    std::optional<CSearchPattern> pattern_;
    // Folded keys are searched byte by byte safely: no character's bytes occur inside another's.
    std::string folded_;
};

} // namespace

bool CListSearch::Find(std::string_view text, int column, bool useRegularExpression)
{
    return Search(0, 1, text, column, useRegularExpression);
}

bool CListSearch::FindNext(std::string_view text, int column, bool useRegularExpression)
{
    // Without a selection the index is -1, so the search starts at row 0; with row 4 selected it
    // starts at 5.
    return Search(list_.GetFirstSelected() + 1, 1, text, column, useRegularExpression);
}

bool CListSearch::FindPrevious(std::string_view text, int column, bool useRegularExpression)
{
    const int selected = list_.GetFirstSelected();
    const int count = list_.GetItemCount();
    if (selected <= 0 || count == 0)
        return false;
    // The count is read after the selection and may have shrunk: with 7 selected and 3 rows left,
    // the search starts at row 2 instead of past the end.
    return Search(std::min(selected, count) - 1, -1, text, column, useRegularExpression);
}

bool CListSearch::Find(SearchStep step, std::string_view text, int column, bool useRegularExpression)
{
    switch (step) {
    case SearchStep::Next: return FindNext(text, column, useRegularExpression);
    case SearchStep::Previous: return FindPrevious(text, column, useRegularExpression);
    case SearchStep::First: break;
    }
    return Find(text, column, useRegularExpression);
}

bool CListSearch::Search(int first, int step, std::string_view text, int column, bool useRegularExpression)
{
    if (first >= list_.GetItemCount())
        return false;
    const CCellMatcher matcher(text, useRegularExpression);
    if (!matcher.Ready())
        return false;
    // The range is half-open: column 3 gives 3 to 4, a negative one gives 0 to the column count.
    const int firstColumn = column < 0 ? 0 : column;
    const int endColumn = column < 0 ? list_.GetColumnCount() : column + 1;
    // The count is read again for every row: rows may arrive while the search runs.
    for (int row = first; row >= 0 && row < list_.GetItemCount(); row += step) {
        if (shown_ && !shown_(row))
            continue;
        for (int cell = firstColumn; cell < endColumn; ++cell) {
            if (matcher.Matches(list_.GetItemText(row, cell))) {
                list_.SelectOnly(row);
                return true;
            }
        }
    }
    return false;
}

std::string FormatSearchFailure(bool more, std::string_view text)
{
    std::string message = more ? "No more string containing \"" : "No string containing \"";
    message.append(text);
    message += "\" found";
    return message;
}
