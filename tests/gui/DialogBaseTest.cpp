// The dialog framework: the close protocol with its busy count, the eight message-box kinds,
// centring, control commands and dropped files.

#include "support/ui/DialogBase.h"
#include "GuiTestSupport.h"
#include "support/ui/DroppedPaths.h"
#include "support/ui/Icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Records what the base class passes to its virtual hooks and lets a test steer the two closing
// hooks through public fields. With the default values it claims no close request and agrees to
// close, so the base behaviour shows unchanged.
class CProbeDialog : public CDialogBase {
public:
    std::vector<int> commands;
    std::vector<std::vector<std::string>> drops;
    int initCount = 0;
    // True claims the request as handled, so the window stays up until the test itself calls
    // Close.
    bool handleCloseRequest = false;
    // Zero makes Close return 0 and leaves the window visible; CloseForced can still get past it.
    int canClose = 1;

protected:
    int OnInitDialog() override
    {
        ++initCount;
        resize(240, 120);
        return 1;
    }
    void OnCommand(int id) override
    {
        commands.push_back(id);
        // The base still has to see the command: the Escape test expects cancel to be recorded
        // here and also to end the dialog.
        CDialogBase::OnCommand(id);
    }
    void OnDropFiles(const std::vector<std::string>& paths) override { drops.push_back(paths); }
    bool OnCloseRequest() override { return handleCloseRequest; }
    int CanClose() override { return canClose; }
};

// Takes the raw list instead of paths, so a test can send bytes that are not UTF-8, comment lines
// and foreign hosts. sendEvent delivers before it returns, which is why the stack-held data may
// serve both events.
void Drop(QWidget& target, const QByteArray& uriList)
{
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uriList);
    const QPoint point(10, 10);
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
}

} // namespace

class DialogBaseTest : public QObject {
    Q_OBJECT
private slots:
    void escapeEndsAModalDialogWithCancel()
    {
        CProbeDialog dialog;
        // Must be queued before ShowModal, which does not return until the dialog ends; the
        // zero-delay timer fires inside the modal loop.
        QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        QCOMPARE(dialog.ShowModal(nullptr, IconResource::Program), kCommandCancel);
        QCOMPARE(dialog.commands, std::vector<int>{kCommandCancel});
        QVERIFY(!dialog.IsOpen());
        QVERIFY(!dialog.HasWindow());
    }

    void titleBarCloseEndsWithZeroUnlessHandled()
    {
        CProbeDialog plain;
        // This is QWidget's close(), the path a title bar takes, and not the dialog's own Close
        // with a result.
        QTimer::singleShot(0, &plain, [&] { plain.close(); });
        QCOMPARE(plain.ShowModal(nullptr, IconResource::Program), 0);

        CProbeDialog handling;
        handling.handleCloseRequest = true;
        QTimer::singleShot(0, &handling, [&] {
            // The claimed request leaves the window visible, so the result 5 can only come from
            // the explicit Close that follows.
            handling.close();
            QVERIFY(handling.isVisible());
            handling.Close(5);
        });
        QCOMPARE(handling.ShowModal(nullptr, IconResource::Program), 5);
    }

    void aBusyDialogOnlyFlashes()
    {
        CProbeDialog dialog;
        QVERIFY(dialog.CreateModeless(nullptr, IconResource::Program));
        dialog.IncrementBusy();
        dialog.close();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.Close(0), 0);
        // Both refused attempts count, one through close() and one through Close(0), which makes
        // two flashes.
        QCOMPARE(dialog.FlashCount(), 2);
        // With the count back at zero, the same close() that was refused above goes through.
        dialog.DecrementBusy();
        dialog.close();
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.IsOpen());
        // A dialog whose window is gone closes at once, doing nothing.
        QCOMPARE(dialog.Close(3), 1);
        // Still 2: Close(3) on the vanished window reported success without flashing.
        QCOMPARE(dialog.FlashCount(), 2);
    }

    void canCloseRefusalKeepsTheDialogUnlessForced()
    {
        CProbeDialog dialog;
        dialog.canClose = 0;
        QVERIFY(dialog.CreateModeless(nullptr, IconResource::Program));
        QCOMPARE(dialog.Close(0), 0);
        QVERIFY(dialog.isVisible());
        // canClose is still 0 here, so it is the forced call alone that gets the window closed.
        QCOMPARE(dialog.CloseForced(0, false, true), 1);
        QVERIFY(!dialog.isVisible());
    }

    void modalStateMessagesBracketTheBusyCount()
    {
        CProbeDialog dialog;
        QVERIFY(dialog.CreateModeless(nullptr, IconResource::Program));
        // postEvent takes ownership of the event, hence the plain new. sendPostedEvents then
        // delivers it at once, without an event loop, so the count can be checked on the next
        // line.
        QCoreApplication::postEvent(&dialog, new CDialogBase::CModalStateEvent(true));
        QCoreApplication::sendPostedEvents(&dialog);
        QCOMPARE(dialog.Busy(), 1);
        dialog.close();
        QVERIFY(dialog.isVisible());
        QCoreApplication::postEvent(&dialog, new CDialogBase::CModalStateEvent(false));
        QCoreApplication::sendPostedEvents(&dialog);
        QCOMPARE(dialog.Busy(), 0);
        dialog.close();
        QVERIFY(!dialog.isVisible());
    }

    void aMessageBoxCountsAsAModalWindowOverItsOwner()
    {
        CScriptedPrompt prompt;
        CProbeDialog dialog;
        QVERIFY(dialog.CreateModeless(nullptr, IconResource::Program));
        // No real count is -1, so the later comparison with 1 also fails if the observer never
        // ran.
        int busyDuringBox = -1;
        bool visibleAfterClose = false;
        prompt->SetMessageObserver([&](const CQtPrompt::Message&) {
            busyDuringBox = dialog.Busy();
            // The attempt has to be made inside the observer, while the box holds the owner's
            // count at 1; once MessageBox returns, the count is 0 again and close() would succeed.
            dialog.close();
            visibleAfterClose = dialog.isVisible();
        });
        // Queued before the box is asked for; without a queued answer an unattended prompt picks
        // the negative one.
        prompt->QueueAnswer(kIdYes);
        QCOMPARE(dialog.MessageBox("Go on?", MessageQuestionYesNo), kIdYes);
        QCOMPARE(busyDuringBox, 1);
        QVERIFY(visibleAfterClose);
        QCOMPARE(dialog.Busy(), 0);
        // The call gives no title, so the one recorded comes from the kind.
        QCOMPARE(prompt->Messages().back().title, std::string("Question"));
    }

    void aModalChildKeepsItsOwnerOpen()
    {
        CProbeDialog owner;
        QVERIFY(owner.CreateModeless(nullptr, IconResource::Program));
        CProbeDialog child;
        bool ownerRefused = false;
        QTimer::singleShot(0, &child, [&] {
            owner.close();
            // Taken while the child is still up, because the owner's count drops back to 0 when
            // ShowModal returns.
            ownerRefused = owner.isVisible() && owner.Busy() == 1;
            child.Close(7);
        });
        QCOMPARE(child.ShowModal(&owner, IconResource::Program), 7);
        QVERIFY(ownerRefused);
        QCOMPARE(owner.Busy(), 0);
        QCOMPARE(child.initCount, 1);
    }

    void closingOwnedDialogsLeavesOthersAlone()
    {
        CProbeDialog owner, owned, stranger;
        QVERIFY(owner.CreateModeless(nullptr, IconResource::Program));
        QVERIFY(owned.CreateModeless(&owner, IconResource::Program));
        QVERIFY(stranger.CreateModeless(nullptr, IconResource::Program));
        // The true argument takes the dialogs created with this owner along; stranger was created
        // with none and stays.
        QCOMPARE(owner.CloseEx(0, true), 1);
        QVERIFY(!owned.isVisible());
        QVERIFY(stranger.isVisible());
        QVERIFY(!owner.isVisible());
    }

    void messageBoxKinds_data()
    {
        // The column types must match those fetched in the test exactly, hence the unsigned
        // literals for kind and the int casts, which also spare registering the QMessageBox enums
        // as metatypes.
        QTest::addColumn<uint>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        const int yesNo = QMessageBox::Yes | QMessageBox::No;
        QTest::newRow("error") << 0u << "Error" << int(QMessageBox::Critical) << int(QMessageBox::Ok);
        QTest::newRow("error yes/no") << 1u << "Error" << int(QMessageBox::Critical) << yesNo;
        QTest::newRow("warning") << 2u << "Warning" << int(QMessageBox::Warning) << int(QMessageBox::Ok);
        QTest::newRow("warning yes/no") << 3u << "Warning" << int(QMessageBox::Warning) << yesNo;
        QTest::newRow("information") << 4u << "Information" << int(QMessageBox::Information) << int(QMessageBox::Ok);
        QTest::newRow("information yes/no") << 5u << "Information" << int(QMessageBox::Information) << yesNo;
        QTest::newRow("question") << 6u << "Question" << int(QMessageBox::Question) << yesNo;
        QTest::newRow("question with cancel")
            << 7u << "Question" << int(QMessageBox::Question) << (yesNo | int(QMessageBox::Cancel));
        // 9 lies outside the kinds 0 to 7 and falls back to the same title, icon and button as
        // kind 0.
        QTest::newRow("unknown kind") << 9u << "Error" << int(QMessageBox::Critical) << int(QMessageBox::Ok);
    }

    void messageBoxKinds()
    {
        QFETCH(uint, kind);
        QFETCH(QString, title);
        QFETCH(int, icon);
        QFETCH(int, buttons);
        // The null title lets the kind choose one, and the CR LF pair in the text must come out as
        // a single line feed.
        auto box = CQtPrompt::CreateMessageBox(nullptr, "first\r\nsecond", nullptr, kind);
        QCOMPARE(box->windowTitle(), title);
        QCOMPARE(int(box->icon()), icon);
        QCOMPARE(int(box->standardButtons()), buttons);
        QCOMPARE(box->text(), QStringLiteral("first\nsecond"));
        // A title given by the caller wins over the kind's own, whatever the kind.
        QCOMPARE(CQtPrompt::CreateMessageBox(nullptr, "x", "Update", kind)->windowTitle(), QStringLiteral("Update"));
    }

    void unattendedBoxesGiveTheNegativeAnswer()
    {
        CScriptedPrompt prompt;
        // Nothing is queued, so the kind decides: Cancel where the box has it, otherwise No, and
        // OK when that is the sole button.
        QCOMPARE(CPrompt::Current().MessageBox(nullptr, "a", nullptr, MessageQuestionYesNoCancel), kIdCancel);
        QCOMPARE(CPrompt::Current().MessageBox(nullptr, "b", nullptr, MessageWarningYesNo), kIdNo);
        QCOMPARE(CPrompt::Current().MessageBox(nullptr, "c", nullptr, MessageInformation), kIdOk);
        QCOMPARE(prompt.Texts(), (std::vector<std::string>{"a", "b", "c"}));
    }

    void boxesAskedFromAWorkerAreShownOnTheInterfaceThread()
    {
        CScriptedPrompt prompt;
        QThread* observedOn = nullptr;
        prompt->SetMessageObserver([&](const CQtPrompt::Message&) { observedOn = QThread::currentThread(); });
        prompt->QueueAnswer(kIdYes);
        int answer = 0;
        std::thread worker(
            [&] { answer = CPrompt::Current().MessageBox(nullptr, "from a worker", nullptr, MessageQuestionYesNo); });
        // Keeps processing this thread's events while it waits, which the box needs in order to be
        // shown here. Joining first would block this thread while the worker waits for its answer.
        QTRY_COMPARE(answer, kIdYes);
        worker.join();
        QCOMPARE(observedOn, QThread::currentThread());
    }

    void centreOnTruncatesTowardZero_data()
    {
        QTest::addColumn<QRect>("other");
        QTest::addColumn<QSize>("own");
        QTest::addColumn<QPoint>("expected");
        // The spare width is 301 - 200 = 101, half of it truncates to 50, and 100 + 50 gives 150;
        // the height works out alike from 201 - 100. In the next row the height gives (100 - 205)
        // / 2 = -52, so y is 300 - 52 = 248, where rounding down would give 247.
        QTest::newRow("smaller dialog") << QRect(100, 100, 301, 201) << QSize(200, 100) << QPoint(150, 150);
        // (100 - 203) / 2 is -51: truncated toward zero, not down to -52.
        QTest::newRow("larger dialog") << QRect(300, 300, 100, 100) << QSize(203, 205) << QPoint(249, 248);
    }

    void centreOnTruncatesTowardZero()
    {
        QFETCH(QRect, other);
        QFETCH(QSize, own);
        QFETCH(QPoint, expected);
        // The rectangles are window frames; the client areas are set to give them.
        const auto frameMargins = [](const QWidget& w) {
            // QRect's right and bottom lie one pixel inside the true edge, but the margins
            // subtract like from like, so that offset cancels out.
            const QRect frame = w.frameGeometry(), client = w.geometry();
            return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                            frame.bottom() - client.bottom());
        };
        QWidget target;
        // Shown before measuring, since the window has no frame to measure until then.
        target.show();
        target.setGeometry(other.marginsRemoved(frameMargins(target)));
        CProbeDialog dialog;
        QVERIFY(dialog.CreateModeless(nullptr, IconResource::Program));
        const QMargins margins = frameMargins(dialog);
        dialog.resize(own.shrunkBy(margins));
        // These two checks confirm the starting frames; if the window system had adjusted either,
        // the expected position would not apply.
        QCOMPARE(target.frameGeometry(), other);
        QCOMPARE(dialog.frameGeometry().size(), own);
        dialog.CenterOn(&target);
        QCOMPARE(dialog.frameGeometry().topLeft(), expected);
        QCOMPARE(dialog.frameGeometry().size(), own);
    }

    void buttonsReachOnCommand()
    {
        CProbeDialog dialog;
        QVERIFY(dialog.CreateModeless(nullptr, IconResource::Program));
        QPushButton* button = dialog.CreateButton(10, 10, 80, 24, 40, QStringLiteral("Run"));
        // 40 is the identifier given at creation, and it serves for the lookup, the icon and the
        // command alike.
        QCOMPARE(dialog.Control(40), static_cast<QWidget*>(button));
        QVERIFY(!dialog.SetButtonIcon(40, IconResource::ButtonOk).isNull());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(dialog.commands, std::vector<int>{40});
        // An unknown identifier yields a null control and a null icon.
        QVERIFY(dialog.Control(41) == nullptr);
        QVERIFY(dialog.SetButtonIcon(41, IconResource::ButtonOk).isNull());
    }

    // The shared foot row: OK the default and at the left of Cancel, both with icons, Cancel
    // ending the dialog with kCommandCancel; an OK icon may be left to the dialog.
    void theOkCancelRowEndsTheDialogByItsButtons()
    {
        CProbeDialog dialog;
        QVERIFY(dialog.CreateModeless(nullptr, IconResource::Program));
        QHBoxLayout* row = dialog.CreateOkCancelRow(QStringLiteral(" Apply"));
        auto* ok = qobject_cast<QPushButton*>(dialog.Control(kCommandOk));
        auto* cancel = qobject_cast<QPushButton*>(dialog.Control(kCommandCancel));
        QVERIFY(ok && cancel);
        QCOMPARE(row->indexOf(ok) + 1, row->indexOf(cancel));
        QCOMPARE(ok->text(), QStringLiteral(" Apply"));
        QCOMPARE(cancel->text(), QStringLiteral(" Cancel"));
        QVERIFY(ok->isDefault() && !cancel->isDefault());
        QVERIFY(!ok->icon().isNull() && !cancel->icon().isNull());
        QTest::mouseClick(ok, Qt::LeftButton);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(dialog.commands, (std::vector<int>{kCommandOk, kCommandCancel}));
        QVERIFY(!dialog.IsOpen());
        delete row;

        CProbeDialog later;
        QVERIFY(later.CreateModeless(nullptr, IconResource::Program));
        std::unique_ptr<QHBoxLayout> laterRow(later.CreateOkCancelRow(QString(), false));
        QVERIFY(qobject_cast<QPushButton*>(later.Control(kCommandOk))->icon().isNull());
        later.Close(0);
    }

    void droppedFilesArriveByteForByte()
    {
        CProbeDialog dialog;
        QVERIFY(!dialog.SetAcceptFiles(false));
        QVERIFY(dialog.SetAcceptFiles(true));
        // The setting is remembered before there is a window but takes effect only once one is
        // created.
        QVERIFY(!dialog.AcceptsFiles());
        QVERIFY(dialog.CreateModeless(nullptr, IconResource::Program));
        QVERIFY(dialog.AcceptsFiles());
        // The lone %E9 byte must survive undecoded as text, while the comment, the foreign host
        // and the http entry are dropped. The localhost and single-slash forms both count as
        // local, and the incomplete escape %2 stays as written.
        Drop(dialog, "file:///tmp/caf%E9.bin\r\n# a comment\r\nfile://elsewhere/x\r\nhttp://example.org/y\r\n"
                     "file://localhost/tmp/two%20words\r\nfile:/tmp/short%2\r\n");
        // All accepted paths arrive together in one call.
        QCOMPARE(dialog.drops.size(), size_t(1));
        QCOMPARE(dialog.drops[0], (std::vector<std::string>{"/tmp/caf\xE9.bin", "/tmp/two words", "/tmp/short%2"}));
        dialog.Close(0);
        QVERIFY(!dialog.AcceptsFiles());
    }
};

// Supplies a main that creates the QApplication the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(DialogBaseTest)
#include "DialogBaseTest.moc"
