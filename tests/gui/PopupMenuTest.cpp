// Icon popup menus: identifiers drawn from the root of a tree, item look-up and tracking.

#include "results/ui/PopupMenu.h"
#include "support/ui/Icons.h"

#include <QAction>
#include <QMenu>
#include <QtTest>

#include <set>

class PopupMenuTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function, even a failed one. The hook is static and may
    // refer to locals of the test that set it, so it must not outlive that test.
    void cleanup() { CPopupMenu::SetTrackHook(nullptr); }

    void aTreeNeverHandsOutAnIdentifierTwice()
    {
        // The submenus are attached before they get their own items, so those items already draw
        // their identifiers from the root. Six entries over three menus make six different
        // numbers, with 6 as the last.
        CPopupMenu root, sub, subSub;
        QCOMPARE(root.AppendItem("first"), 1);
        const int subId = root.AppendSubMenu("more", &sub);
        sub.AppendItem("a");
        sub.AppendSubMenu("deeper", &subSub);
        subSub.AppendItem("b");
        root.AppendItem("last");
        std::set<int> ids;
        for (CPopupMenu* menu : {&root, &sub, &subSub}) {
            for (int position = 0; position < menu->GetItemCount(); ++position)
                QVERIFY(ids.insert(menu->GetItemIdAt(position)).second);
        }
        QCOMPARE(ids.size(), size_t(6));
        QCOMPARE(root.LastId(), 6);
        QCOMPARE(root.GetSubMenu(subId), &sub);
        // Identifier 1 belongs to a plain item, which has no submenu to return.
        QVERIFY(root.GetSubMenu(1) == nullptr);
    }

    void itemsAreFoundByIdentifierAndPosition()
    {
        CPopupMenu menu;
        const int copy = menu.AppendItem("Copy", LoadProgramIcon(IconResource::CopyAll));
        // Inserting at the front moves "Copy" to position 1, and the separator then moves it to
        // position 2. Its identifier stays the same through both moves.
        const int front = menu.InsertItem(0, "Properties");
        QVERIFY(menu.InsertSeparator(1));
        QCOMPARE(menu.GetItemIdAt(0), front);
        QVERIFY(menu.IsSeparatorAt(1));
        // A separator gives -1, the same value as position 3, which is past the end.
        QCOMPARE(menu.GetItemIdAt(1), -1);
        QCOMPARE(menu.GetItemIdAt(2), copy);
        QCOMPARE(menu.GetItemIdAt(3), -1);
        QCOMPARE(menu.FindItemByText("Copy"), copy);
        QVERIFY(!menu.FindItem(copy)->icon().isNull());
        QVERIFY(menu.SetItemId(copy, 42));
        QCOMPARE(menu.GetItemText(42), QStringLiteral("Copy"));
        // The item now answers to 42, so the old identifier finds nothing and the change is
        // refused.
        QVERIFY(!menu.SetItemId(copy, 43));
        QVERIFY(menu.SetItemEnabled(42, false));
        QVERIFY(!menu.IsItemEnabled(42));
        QVERIFY(menu.RemoveItem(42));
        // The entry "Properties" and the separator are left.
        QCOMPARE(menu.GetItemCount(), 2);
    }

    void removingAnItemKeepsItsAttachedMenu()
    {
        // The submenu is owned here and outlives the host in the inner block. Removing the item
        // must clear its parent link, which would otherwise point to a destroyed menu.
        auto sub = std::make_unique<CPopupMenu>();
        sub->AppendItem("kept");
        {
            CPopupMenu host;
            const int id = host.AppendSubMenu("lent", sub.get());
            QCOMPARE(sub->ParentMenu(), &host);
            QVERIFY(host.RemoveItem(id));
            QVERIFY(sub->ParentMenu() == nullptr);
        }
        QCOMPARE(sub->GetItemCount(), 1);
        QCOMPARE(sub->NextId(), 2);
    }

    void trackingReturnsTheChoice()
    {
        CPopupMenu menu;
        const int chosen = menu.AppendItem("pick me");
        int offered = 0;
        // With a hook set, Track returns what the hook returns, so the test needs no real mouse
        // choice. Zero stands for a menu closed without a choice.
        CPopupMenu::SetTrackHook([&](CPopupMenu& shown) {
            offered = shown.GetItemCount();
            return shown.FindItemByText("pick me");
        });
        QCOMPARE(menu.Track(QPoint(0, 0), nullptr), chosen);
        QCOMPARE(offered, 1);
        CPopupMenu::SetTrackHook([](CPopupMenu&) { return 0; });
        QCOMPARE(menu.Track(QPoint(0, 0), nullptr), 0);
    }

    void aDisabledItemShowsTheGreyIcon()
    {
        const QIcon icon = MenuIcon(LoadProgramIcon(IconResource::Donation));
        const QImage normal =
            icon.pixmap(QSize(16, 16), QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage disabled =
            icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
        // Through a pixmap, as the icon stores it (premultiplied alpha rounds edge pixels).
        QCOMPARE(disabled, QPixmap::fromImage(GreyImage(normal)).toImage().convertToFormat(QImage::Format_ARGB32));
        // Looks for a visible pixel whose red and blue differ. An icon that was grey already would
        // pass the comparison above without proving any conversion.
        bool coloured = false;
        for (int y = 0; y < normal.height(); ++y)
            for (int x = 0; x < normal.width(); ++x)
                coloured |= qAlpha(normal.pixel(x, y)) > 0 && qRed(normal.pixel(x, y)) != qBlue(normal.pixel(x, y));
        QVERIFY(coloured);
    }

    void greyFormKeepsBlackAndAlpha()
    {
        // One pixel for each rule: black stays black, the half-transparent red keeps its alpha of
        // 128, and colours are weighted. For pure red 0.299 * 255 = 76.245 gives 76.
        QImage image(3, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, qRgba(0, 0, 0, 255));
        image.setPixel(1, 0, qRgba(255, 0, 0, 128));
        image.setPixel(2, 0, qRgba(10, 200, 30, 255));
        const QImage grey = GreyImage(image);
        QCOMPARE(grey.pixel(0, 0), qRgba(0, 0, 0, 255));
        QCOMPARE(grey.pixel(1, 0), qRgba(76, 76, 76, 128));
        // 0.299 * 10 + 0.587 * 200 + 0.114 * 30 = 123.81
        QCOMPARE(grey.pixel(2, 0), qRgba(123, 123, 123, 255));
    }
};

QTEST_MAIN(PopupMenuTest)
#include "PopupMenuTest.moc"
