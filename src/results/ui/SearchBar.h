#pragma once
// The search bar of the main window: the edit in its rebar band "String Search" and a toolbar
// band with the regular-expression check button and the search, search next and search
// previous buttons, and the check button that shows only the rows whose file name lies about
// its content. Enter in the edit starts a search from the first row. The bar only reads the
// user's input; the owner runs the searches on its list.

#include <QObject>

#include <string>

class CRebar;
class CToolbar;
class QLineEdit;

class CSearchBar : public QObject {
    Q_OBJECT
public:
    static constexpr int kRegularExpressionCommand = 1002;
    static constexpr int kSearchCommand = 1003;
    static constexpr int kSearchNextCommand = 1004;
    static constexpr int kSearchPreviousCommand = 1005;
    static constexpr int kMismatchesOnlyCommand = 1080;

    // Adds the two bands to rebar; the controls are the rebar's children.
    explicit CSearchBar(CRebar& rebar);

    QLineEdit* Edit() const { return edit_; }
    CToolbar* Toolbar() const { return toolbar_; }
    std::string Text() const;
    bool UseRegularExpression() const;
    bool MismatchesOnly() const;

signals:
    // One of the search commands, from a button or from Enter in the edit, or the mismatch
    // filter's button after its click.
    void Command(int command);

private:
    QLineEdit* edit_ = nullptr;
    CToolbar* toolbar_ = nullptr;
};
