#pragma once
// Finds the next row of a results list whose cell contains a text (case-insensitive) or matches
// a regular expression as a whole. The position is the list's selection: a found row becomes
// the only selected one; nothing found leaves the selection as it was. Nothing wraps around.

#include <functional>
#include <string>
#include <string_view>

#include "results/ResultList.h"

// Where a search starts: at the first row, after the selection, or before it going back.
enum class SearchStep { First, Next, Previous };

class CListSearch {
public:
    explicit CListSearch(CResultList& list) : list_(list) { }
    // Only the rows it accepts are searched (the rows a filtered view shows); all by default.
    void SetRowFilter(std::function<bool(int row)> shown) { shown_ = std::move(shown); }

    // `column` -1 searches every column, hidden ones included; another value only that column.
    // Each returns true when a row was found.
    bool Find(std::string_view text, int column, bool useRegularExpression);
    // Forward from the row after the first selected one, from the first row without selection.
    bool FindNext(std::string_view text, int column, bool useRegularExpression);
    // Backward from the row before the first selected one; nothing without selection.
    bool FindPrevious(std::string_view text, int column, bool useRegularExpression);
    // The one of the three that the step names.
    bool Find(SearchStep step, std::string_view text, int column, bool useRegularExpression);

private:
    bool Search(int first, int step, std::string_view text, int column, bool useRegularExpression);

    CResultList& list_;
    std::function<bool(int row)> shown_;
};

// The message shown when nothing was found; `more` for a next or previous search.
std::string FormatSearchFailure(bool more, std::string_view text);
