// Toolbar buttons and the rebar's chevron menu over the buttons a narrow band hides.

#include "results/ui/Toolbar.h"
#include "results/ui/PopupMenu.h"
#include "results/ui/Rebar.h"
#include "support/ui/Icons.h"

#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// Checks that toolbar buttons keep their state and send their commands, and that the chevron menu
// stands in for the buttons a narrow band hides. Fixture builds one band whose buttons cover the
// push, check, disabled and drop-down cases, and Narrow shrinks it until the chevron appears. No
// menu waits for a user: a static track hook on CPopupMenu receives the menu and returns the
// identifier to choose, or 0 to dismiss it. Plain commands are then read from the CommandTriggered
// signal, drop-down choices from CRecordingEvents.
class CRecordingEvents : public CToolbarEvents {
public:
    std::vector<std::pair<CPopupMenu*, int>> dropDownCommands;
    int beforeDropDown = 0;
    void OnBeforeDropDown(CToolbar&, CPopupMenu*) override { ++beforeDropDown; }
    void OnDropDownCommand(CToolbar&, CPopupMenu* menu, int id) override { dropDownCommands.emplace_back(menu, id); }
};

// A band of one toolbar: push 11, separator, check 12, push 13 (disabled), separator, drop-down 14.
struct Fixture {
    CRebar rebar;
    CToolbar* toolbar = new CToolbar(&rebar);
    CPopupMenu help;
    CRecordingEvents events;
    int helpFirst = 0, helpSecond = 0;

    Fixture()
    {
        // The menu hands out the identifiers itself; they are kept because the tests compare
        // choices with them after the menu has been lent to the chevron.
        helpFirst = help.AppendItem("Help");
        helpSecond = help.AppendItem("About");
        const QIcon icon = LoadProgramIcon(IconResource::Options);
        toolbar->SetEvents(&events);
        // Separators take an index too: button 11 is at 0, 12 at 2, 13 at 3 and 14 at 5. The first
        // argument is the command identifier, not the index.
        toolbar->AddButton(11, ButtonKind::Push, icon, {}, icon, "Open");
        toolbar->AddSeparator();
        // The line break is deliberate: the tooltip is expected to show it as a single \n, the
        // chevron menu as a space.
        toolbar->AddButton(12, ButtonKind::Check, icon, {}, icon, "All matches\r\n(else the best)");
        toolbar->AddButton(13, ButtonKind::Push, icon, {}, icon, "Compile");
        toolbar->AddSeparator();
        toolbar->AddButton(14, ButtonKind::DropDown, icon, {}, icon, "Help", &help);
        toolbar->EnableButton(13, false);
        rebar.AddToolbarBand(toolbar, true);
        rebar.show();
    }

    // Narrows the band until only the first button fits.
    void Narrow()
    {
        // Room for the first button, the chevron and 10 spare pixels, too little for the next
        // button.
        const int width = toolbar->ButtonRect(0).width() + CRebarBand::kChevronWidth + 10;
        rebar.Band(0)->resize(width, rebar.Band(0)->height());
        // A failing QVERIFY returns from Narrow only; the calling test is marked as failed but
        // runs on.
        QVERIFY(rebar.Band(0)->IsChevronShown());
    }
};

// One menu row, copied while the menu is being tracked so that a test can compare it after
// ShowChevronMenu has returned.
struct ShownItem {
    QString text;
    bool separator;
    bool enabled;
    bool subMenu;
};

// Goes by position, because separators have to be reported in their place; text, enabled state and
// sub-menu are then looked up by identifier. A separator is entered with empty text and as
// enabled.
std::vector<ShownItem> Items(CPopupMenu& menu)
{
    std::vector<ShownItem> items;
    for (int position = 0; position < menu.GetItemCount(); ++position) {
        const int id = menu.GetItemIdAt(position);
        if (menu.IsSeparatorAt(position))
            items.push_back({{}, true, true, false});
        else
            items.push_back({menu.GetItemText(id), false, menu.IsItemEnabled(id), menu.GetSubMenu(id) != nullptr});
    }
    return items;
}

} // namespace

class ToolbarTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function. The hook is static and the lambdas refer to
    // locals of the test, so one left in place would reach into a finished test.
    void cleanup() { CPopupMenu::SetTrackHook(nullptr); }

    void buttonsKeepTheirStateAndTooltip()
    {
        Fixture f;
        QVERIFY(!f.toolbar->AddButton(20, ButtonKind::Push, QIcon(), {}, {}, "no icon"));
        QCOMPARE(f.toolbar->IndexOf(20), -1);
        QCOMPARE(f.toolbar->GetButtonState(12), kButtonEnabled);
        QVERIFY(f.toolbar->SetButtonChecked(12, true));
        QCOMPARE(f.toolbar->GetButtonState(12), kButtonEnabled | kButtonChecked);
        QCOMPARE(f.toolbar->GetButtonState(13), 0u);
        // A state of 0 stands for both a disabled, unchecked button and an unknown identifier;
        // IndexOf tells the two apart.
        QCOMPARE(f.toolbar->GetButtonState(99), 0u);
        QVERIFY(!f.toolbar->SetButtonChecked(99, true));
        QCOMPARE(f.toolbar->Button(12)->toolTip(), QStringLiteral("All matches\n(else the best)"));
    }

    void clicksSendCommandsAndOpenTheDropDown()
    {
        Fixture f;
        QSignalSpy commands(f.toolbar, &CToolbar::CommandTriggered);
        QTest::mouseClick(f.toolbar->Button(12), Qt::LeftButton);
        QCOMPARE(commands.count(), 1);
        // takeFirst also empties the spy, so the counts of 0 below mean that no further command
        // was sent.
        QCOMPARE(commands.takeFirst().at(0).toInt(), 12);
        QVERIFY(f.toolbar->IsButtonChecked(12));
        QTest::mouseClick(f.toolbar->Button(13), Qt::LeftButton); // disabled
        QCOMPARE(commands.count(), 0);
        // Chooses the second entry, but only in the help menu itself; any other menu would be
        // dismissed with 0.
        CPopupMenu::SetTrackHook([&](CPopupMenu& menu) { return &menu == &f.help ? f.helpSecond : 0; });
        // A press is enough to open the drop-down. The choice goes to OnDropDownCommand and not to
        // CommandTriggered.
        QTest::mousePress(f.toolbar->Button(14), Qt::LeftButton);
        QCOMPARE(commands.count(), 0);
        QCOMPARE(f.events.dropDownCommands.size(), size_t(1));
        QCOMPARE(f.events.dropDownCommands[0].first, &f.help);
        QCOMPARE(f.events.dropDownCommands[0].second, f.helpSecond);
        QCOMPARE(f.events.beforeDropDown, 1);
    }

    void theChevronListsExactlyTheHiddenButtons()
    {
        Fixture f;
        QVERIFY(!f.rebar.Band(0)->IsChevronShown());
        f.Narrow();
        QVERIFY(f.toolbar->IsShown(0));
        // Index 2 is the check button 12, as the separator before it has index 1.
        QVERIFY(!f.toolbar->IsShown(2));
        std::vector<ShownItem> shown;
        CPopupMenu::SetTrackHook([&](CPopupMenu& menu) {
            shown = Items(menu);
            return 0;
        });
        QSignalSpy commands(f.toolbar, &CToolbar::CommandTriggered);
        f.rebar.ShowChevronMenu(0);
        // The five hidden entries are the separator at index 1, buttons 12 and 13, the separator
        // at 4 and button 14. The leading separator is listed as well.
        QCOMPARE(shown.size(), size_t(5));
        QVERIFY(shown[0].separator);
        QCOMPARE(shown[1].text, QStringLiteral("All matches (else the best)"));
        QVERIFY(shown[1].enabled);
        QCOMPARE(shown[2].text, QStringLiteral("Compile"));
        QVERIFY(!shown[2].enabled);
        QVERIFY(shown[3].separator);
        QCOMPARE(shown[4].text, QStringLiteral("Help"));
        QVERIFY(shown[4].subMenu);
        // Dismissed: nothing is sent.
        QCOMPARE(commands.count(), 0);
        QVERIFY(f.events.dropDownCommands.empty());
    }

    void aHiddenCheckButtonTogglesAndSendsOnce()
    {
        Fixture f;
        f.Narrow();
        // The item is found by its text, since the test does not assume which identifier it has in
        // the chevron menu.
        CPopupMenu::SetTrackHook([](CPopupMenu& menu) { return menu.FindItemByText("All matches (else the best)"); });
        QSignalSpy commands(f.toolbar, &CToolbar::CommandTriggered);
        f.rebar.ShowChevronMenu(0);
        QCOMPARE(commands.count(), 1);
        QCOMPARE(commands.at(0).at(0).toInt(), 12);
        QVERIFY(f.toolbar->IsButtonChecked(12));
        // The hook is still set, so the same item is chosen again and the check goes back off.
        f.rebar.ShowChevronMenu(0);
        QVERIFY(!f.toolbar->IsButtonChecked(12));
    }

    void aHiddenDropDownItemArrivesWithItsOwnIdentifier()
    {
        Fixture f;
        f.Narrow();
        int lentId = 0;
        CPopupMenu::SetTrackHook([&](CPopupMenu& menu) {
            CPopupMenu* sub = menu.GetSubMenu(menu.FindItemByText("Help"));
            // The help menu hangs below the chevron menu while that is tracked, so its temporary
            // identifier has to be read inside the hook. If it is not found, 0 dismisses the menu
            // and the check on lentId fails.
            lentId = sub ? sub->FindItemByText("About") : 0;
            return lentId;
        });
        f.rebar.ShowChevronMenu(0);
        QVERIFY(lentId != 0);
        QVERIFY(lentId != f.helpSecond); // renumbered while lent, so that no chevron item shares it
        QCOMPARE(f.events.dropDownCommands.size(), size_t(1));
        QCOMPARE(f.events.dropDownCommands[0].first, &f.help);
        // The owner gets the identifier it was given by AppendItem, not the lent one that the hook
        // returned.
        QCOMPARE(f.events.dropDownCommands[0].second, f.helpSecond);
        // The drop-down menu works unchanged from its own button afterwards.
        QCOMPARE(f.help.GetItemIdAt(0), f.helpFirst);
        QCOMPARE(f.help.GetItemIdAt(1), f.helpSecond);
        QVERIFY(f.help.ParentMenu() == nullptr);
        // Lending must not use up identifiers of the help menu: helpSecond was the last one handed
        // out, so the next is still one higher.
        QCOMPARE(f.help.NextId(), f.helpSecond + 1);
    }

    void aWideBandHasNoChevronMenu()
    {
        Fixture f;
        f.rebar.Band(0)->resize(f.rebar.Band(0)->sizeHint());
        QVERIFY(!f.rebar.Band(0)->IsChevronShown());
        bool tracked = false;
        CPopupMenu::SetTrackHook([&](CPopupMenu&) {
            tracked = true;
            return 0;
        });
        f.rebar.ShowChevronMenu(0);
        // The flag is set by the hook alone, so this shows that no menu was opened at all, not
        // merely that an empty one was.
        QVERIFY(!tracked);
    }
};

QTEST_MAIN(ToolbarTest)
#include "ToolbarTest.moc"
