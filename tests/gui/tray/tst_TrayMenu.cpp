/*
 * Qt Test cases for TrayMenu. Each menu is built from six callbacks that append their operation
 * names to m_calls, which init empties before every test. Tests check the entries' order,
 * captions, access keys and enabled states, and which operation each entry triggers. They check
 * that exit runs only after the menu has returned and may delete it. Other tests cover where
 * popupPosition places the menu, plus a real popup at the cursor.
 */
#include "TrayMenu.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

class TestTrayMenu : public QObject
{
    Q_OBJECT

    QStringList m_calls;

    // The brace list fills Actions in declaration order, so each logged name must sit at the place
    // of the field it stands for.
    TrayMenu::Actions recordingActions()
    {
        // Each lambda captures its name by value, so it stays valid after record returns.
        auto record = [this](const QString &name) {
            return [this, name] { m_calls.append(name); };
        };
        return {record(u"showWindow"_s),    record(u"clearCurrent"_s),   record(u"savePosition"_s),
                record(u"centerAndSave"_s), record(u"openInfoWindow"_s), record(u"exitProgram"_s)};
    }

private slots:
    void init() { m_calls.clear(); }

    void entriesInOrder()
    {
        TrayMenu menu(recordingActions());
        QCOMPARE(menu.menu()->objectName(), u"mnuBase"_s);

        struct Expected
        {
            QString name, caption;
            bool separator;
        };
        // Separators carry no caption, so only their name and separator flag are compared.
        const QList<Expected> expected = {
            {u"mnuShow"_s, u"Show &Quillet"_s, false},
            {u"mnuClear"_s, u"Clear &ClipBoard"_s, false},
            {u"mnuTrennlinie3"_s, {}, true},
            {u"mnuSave"_s, u"&Save Position"_s, false},
            {u"mnuCenter"_s, u"Ce&nter and Save"_s, false},
            {u"mnuTrennlinie"_s, {}, true},
            {u"mnuInfo"_s, u"&Info..."_s, false},
            {u"mnuTrennlinie2"_s, {}, true},
            {u"mnuEnd"_s, u"E&xit Quillet"_s, false},
        };
        const QList<QAction *> actions = menu.menu()->actions();
        QCOMPARE(actions.size(), expected.size());
        for (int i = 0; i < actions.size(); ++i) {
            QCOMPARE(actions[i]->objectName(), expected[i].name);
            QCOMPARE(actions[i]->isSeparator(), expected[i].separator);
            if (!expected[i].separator)
                QCOMPARE(actions[i]->text(), expected[i].caption);
            QVERIFY(actions[i]->isVisible());
            QVERIFY(actions[i]->isEnabled());
            QVERIFY(!actions[i]->font().bold());
        }
        // No entry is the default, which matches the check above that no entry is bold.
        QCOMPARE(menu.menu()->defaultAction(), nullptr);
    }

    void accessKeys()
    {
        TrayMenu menu(recordingActions());
        QString keys;
        const auto actions = menu.menu()->actions();
        for (QAction *action : actions) {
            if (!action->isSeparator())
                keys += QKeySequence::mnemonic(action->text()).toString();
        }
        // One Alt mnemonic per non-separator entry, in menu order: Q, C, S, N, I, X.
        QCOMPARE(keys, u"Alt+QAlt+CAlt+SAlt+NAlt+IAlt+X"_s);
    }

    void positionEntriesFollowTheWindow()
    {
        TrayMenu menu(recordingActions());
        const QStringList positionEntries = {u"mnuSave"_s, u"mnuCenter"_s};

        // Checks false, then true, then false, so both directions of the change are covered and
        // every other entry stays enabled throughout.
        for (bool enabled : {false, true, false}) {
            menu.setPositionEntriesEnabled(enabled);
            const auto actions = menu.menu()->actions();
            for (QAction *action : actions) {
                const bool follows = positionEntries.contains(action->objectName());
                QCOMPARE(action->isEnabled(), follows ? enabled : true);
            }
        }
    }

    void entryRunsItsOperation_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("operation");
        QTest::newRow("show") << u"mnuShow"_s << u"showWindow"_s;
        QTest::newRow("clear") << u"mnuClear"_s << u"clearCurrent"_s;
        QTest::newRow("save") << u"mnuSave"_s << u"savePosition"_s;
        QTest::newRow("center") << u"mnuCenter"_s << u"centerAndSave"_s;
        // mnuEnd is left out because its operation runs later; exitRunsAfterTheMenuHasReturned
        // covers it.
        QTest::newRow("info") << u"mnuInfo"_s << u"openInfoWindow"_s;
    }
    void entryRunsItsOperation()
    {
        QFETCH(QString, entry);
        QFETCH(QString, operation);

        TrayMenu menu(recordingActions());
        menu.entry(entry)->trigger();
        QCOMPARE(m_calls, QStringList{operation});
    }

    void exitRunsAfterTheMenuHasReturned()
    {
        TrayMenu menu(recordingActions());
        menu.entry(u"mnuEnd"_s)->trigger();
        // trigger returns before exit runs; QTRY_COMPARE spins the event loop until the deferred
        // call arrives.
        QVERIFY(m_calls.isEmpty());
        QTRY_COMPARE(m_calls, QStringList{u"exitProgram"_s});
    }

    void exitMayDestroyTheMenu()
    {
        // Exit deletes the tray, menu included; nothing of it may be used after.
        bool exited = false;
        TrayMenu *menu = nullptr;
        TrayMenu::Actions actions;
        actions.exitProgram = [&] {
            exited = true;
            // Deletes the TrayMenu from inside its own callback, as a real exit does.
            delete menu;
        };
        menu = new TrayMenu(actions);
        // QPointer turns null when the QMenu is destroyed, so it shows whether deleting the
        // TrayMenu took the menu with it.
        QPointer<QMenu> qmenu = menu->menu();
        menu->openAt(QPoint(400, 300), QRect(0, 0, 800, 600));
        QTRY_VERIFY(qmenu->isVisible());

        QTest::mouseClick(qmenu, Qt::LeftButton, {},
                          qmenu->actionGeometry(menu->entry(u"mnuEnd"_s)).center());
        QTRY_VERIFY(exited);
        QVERIFY(qmenu.isNull());
    }

    void onlyTheLeftButtonChooses_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("left") << Qt::LeftButton << QStringList{u"openInfoWindow"_s};
        QTest::newRow("right") << Qt::RightButton << QStringList{};
        QTest::newRow("middle") << Qt::MiddleButton << QStringList{};
    }
    void onlyTheLeftButtonChooses()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QStringList, calls);

        TrayMenu menu(recordingActions());
        menu.openAt(QPoint(400, 300), QRect(0, 0, 800, 600));
        QTRY_VERIFY(menu.menu()->isVisible());
        const QPoint entry = menu.menu()->actionGeometry(menu.entry(u"mnuInfo"_s)).center();
        QTest::mouseMove(menu.menu(), entry);
        // Only a left click runs the entry and closes the menu; other buttons leave it open, so
        // visibility must equal "nothing was called".
        QTest::mouseClick(menu.menu(), button, {}, entry);
        QCOMPARE(m_calls, calls);
        QCOMPARE(menu.menu()->isVisible(), calls.isEmpty());
        // Hides the menu so the next row starts with it closed.
        menu.menu()->hide();
    }

    // By default the menu's right edge lands one pixel left of the pointer, with its top at the
    // pointer: (900,100) gives left 750. If 200 pixels do not fit below, it goes above: y 760
    // gives top 560. At y 568 it ends exactly at 768 and stays below. If there is no room on the
    // left, it starts one pixel right of the pointer, at 21 or 1101. A menu taller than the screen
    // is pinned to the screen's top.
    void popupPosition_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QSize>("menuSize");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("topLeft");

        const QRect screen(0, 0, 1024, 768);
        const QSize menu(150, 200);
        QTest::newRow("left of the pointer")
            << QPoint(900, 100) << menu << screen << QPoint(750, 100);
        QTest::newRow("tray at the bottom: above the pointer")
            << QPoint(1000, 760) << menu << screen << QPoint(850, 560);
        QTest::newRow("exactly fits below")
            << QPoint(500, 568) << menu << screen << QPoint(350, 568);
        QTest::newRow("tray at the left: right of the pointer")
            << QPoint(20, 10) << menu << screen << QPoint(21, 10);
        QTest::newRow("second screen")
            << QPoint(1100, 5) << menu << QRect(1024, 0, 800, 600) << QPoint(1101, 5);
        QTest::newRow("menu taller than the screen")
            << QPoint(500, 50) << QSize(150, 900) << screen << QPoint(350, 0);
    }
    void popupPosition()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QSize, menuSize);
        QFETCH(QRect, screen);
        QFETCH(QPoint, topLeft);

        const QPoint result = TrayMenu::popupPosition(pointer, menuSize, screen);
        QCOMPARE(result, topLeft);
        const QRect placed(result, menuSize);
        // Whichever case applies, the placed menu never covers the pointer.
        QVERIFY(!placed.contains(pointer));
        QVERIFY(placed.left() >= screen.left() && placed.top() >= screen.top());
        // A menu that fits the screen's height must lie wholly inside it; a taller one is only
        // held to the top-left bound above.
        if (menuSize.height() <= screen.height())
            QVERIFY(screen.contains(placed));
    }

    void opensWithItsRightEdgeAtThePointer()
    {
        TrayMenu menu(recordingActions());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint pointer(screen.center().x() + 100, screen.top() + 20);
        // Moves the real cursor; QTRY_COMPARE waits until the platform reports the new position.
        QCursor::setPos(pointer);
        QTRY_COMPARE(QCursor::pos(), pointer);

        menu.openTrayMenu();
        QTRY_VERIFY(menu.menu()->isVisible());
        const QRect geometry = menu.menu()->geometry();
        // QRect::right() is left + width - 1, so the menu's right edge sits one pixel before the
        // pointer's x.
        QCOMPARE(geometry.right() + 1, pointer.x());
        QCOMPARE(geometry.top(), pointer.y());
        QVERIFY(m_calls.isEmpty());
        menu.menu()->hide();
    }
};

QTEST_MAIN(TestTrayMenu)
#include "tst_TrayMenu.moc"
