/*
 * Unit tests for MainWindow, driving it through startUp, reloadStoredValues, the placement calls,
 * the menu actions and shutDown, while FakeSettingsStore supplies and records the settings. make
 * builds each window with Steps callbacks that only append a name, and for slot calls a key and
 * text, to m_log, so each test checks the order of start-up and shut-down work by comparing that
 * list. The extents callback reads m_screen and m_window every time it is called, so a test can
 * change the outer size after start-up and then call onOuterSizeChanged. Positions and sizes are
 * in twips, 15 to a pixel in these cases.
 */
#include "FakeSettingsStore.h"
#include "MainWindow.h"
#include "PersistedValues.h"

#include <QSignalSpy>
#include <QTest>

class TestMainWindow : public QObject
{
    Q_OBJECT
private:
    FakeSettingsStore m_store;
    QStringList m_log;
    QSizeF m_screen{19200, 14400}; // 1280 x 960 pixels
    // This is the inner size before any frame is known; with m_screen it centres at (19200 - 5532)
    // / 2 = 6834 and (14400 - 6900) / 2 = 3750.
    QSizeF m_window{5532, 6900};

    // Every Steps callback logs a text instead of acting. The extents lambda captures this rather
    // than the sizes, so it sees later changes to m_screen and m_window.
    std::unique_ptr<MainWindow> make()
    {
        MainWindow::Steps s;
        s.addTrayIcon = [this] { m_log << QStringLiteral("addTrayIcon"); };
        s.installTrayHook = [this] { m_log << QStringLiteral("installTrayHook"); };
        s.setHistorySlot = [this](int k, const QString &t) {
            m_log << QStringLiteral("slot%1=%2").arg(k).arg(t);
        };
        s.loadPermanentText = [this](int k, const QString &t) {
            m_log << QStringLiteral("perm%1=%2").arg(k).arg(t);
        };
        s.setMessageText = [this](const QString &t) { m_log << QStringLiteral("message=") + t; };
        s.loadMemoryState = [this] { m_log << QStringLiteral("loadMemoryState"); };
        s.setRestartMarker = [this] { m_log << QStringLiteral("restartMarker"); };
        s.restoreClipboard = [this] { m_log << QStringLiteral("restoreClipboard"); };
        s.reloadCurrentEntry = [this](const QString &t) {
            m_log << QStringLiteral("current=") + t;
        };
        s.removeTrayHook = [this] { m_log << QStringLiteral("removeTrayHook"); };
        s.removeTrayIcon = [this] { m_log << QStringLiteral("removeTrayIcon"); };
        s.closeInfoWindow = [this] { m_log << QStringLiteral("closeInfoWindow"); };
        s.closeAlarmWindow = [this] { m_log << QStringLiteral("closeAlarmWindow"); };
        return std::make_unique<MainWindow>(
            m_store,
            [this] {
                return MainWindow::Extents{m_screen, m_window};
            },
            s);
    }

private slots:
    // Qt Test runs init before each test function on the same object, so the store, log and both
    // sizes are reset here; placement and frameKnownLate change the sizes.
    void init()
    {
        m_store = FakeSettingsStore();
        m_log.clear();
        m_screen = {19200, 14400};
        m_window = {5532, 6900};
    }

    void startUpOrder()
    {
        // Stores e0 to e5 under entryKey(0) to entryKey(5). Slot 0 is loaded apart from 1 to 5, as
        // the expected list shows.
        for (int k = 0; k < 6; ++k)
            m_store.put(PersistedValues::entries, PersistedValues::entryKey(k),
                        QStringLiteral("e%1").arg(k));
        m_store.put(PersistedValues::permEntries, QStringLiteral("PermEntry2"),
                    QStringLiteral("p2"));
        m_store.put(PersistedValues::messageEntries, PersistedValues::messageEntry,
                    QStringLiteral("msg"));
        auto w = make();
        w->startUp();
        // Slots 1 to 5 come first, then permanent texts 1 to 3, with an unstored one giving an
        // empty text, then the message and memory state. Slot 0 comes only after the restart
        // marker and just before restoreClipboard.
        const QStringList expected = {
            QStringLiteral("addTrayIcon"),     QStringLiteral("installTrayHook"),
            QStringLiteral("slot1=e1"),        QStringLiteral("slot2=e2"),
            QStringLiteral("slot3=e3"),        QStringLiteral("slot4=e4"),
            QStringLiteral("slot5=e5"),        QStringLiteral("perm1="),
            QStringLiteral("perm2=p2"),        QStringLiteral("perm3="),
            QStringLiteral("message=msg"),     QStringLiteral("loadMemoryState"),
            QStringLiteral("restartMarker"),   QStringLiteral("slot0=e0"),
            QStringLiteral("restoreClipboard")};
        QCOMPARE(m_log, expected);
        // The stored edges are read before anything else, Left then Top.
        QCOMPARE(m_store.reads.mid(0, 2),
                 QStringList({QStringLiteral("Intern/Left"), QStringLiteral("Intern/Top")}));
        // Hidden to the tray, normal state, position entries off, nothing written.
        QVERIFY(!w->isVisible());
        QCOMPARE(w->state(), MainWindow::State::Normal);
        QVERIFY(!w->savePositionEnabled());
        QVERIFY(!w->centerAndSaveEnabled());
        // Start-up only reads: centring the window writes nothing to the store.
        QVERIFY(m_store.writes.isEmpty());
    }

    // A failed read drops that one call rather than passing an empty text, while a value that was
    // never stored still comes through as empty.
    void failingReadsAreSkipped()
    {
        m_store.put(PersistedValues::entries, QStringLiteral("Entry2"), QStringLiteral("two"));
        m_store.put(PersistedValues::entries, QStringLiteral("Entry3"), QStringLiteral("three"));
        m_store.failReads.insert(QStringLiteral("Entries/Entry2"));
        m_store.failReads.insert(QStringLiteral("PermEntries/PermEntry1"));
        auto w = make();
        w->startUp();
        QVERIFY(!m_log.contains(QStringLiteral("slot2=two")));
        QVERIFY(m_log.contains(QStringLiteral("slot3=three")));
        QVERIFY(!m_log.contains(QStringLiteral("perm1=")));
        QVERIFY(m_log.contains(QStringLiteral("perm2=")));
        // Even with nothing stored for slot 0, it is still loaded last, just before
        // restoreClipboard.
        QCOMPARE(m_log.mid(m_log.size() - 2),
                 QStringList({QStringLiteral("slot0="), QStringLiteral("restoreClipboard")}));
    }

    void reloadTakesUpStoredValuesWhereTheWindowIs()
    {
        auto w = make();
        w->reloadStoredValues(); // before start-up there is nobody to take them up
        QVERIFY(m_log.isEmpty());
        w->startUp();
        // Remembered so the reload can be shown to leave the placement alone, even with a new Left
        // stored.
        const double left = w->left();
        const double top = w->top();

        for (int k = 0; k < 6; ++k)
            m_store.put(PersistedValues::entries, PersistedValues::entryKey(k),
                        QStringLiteral("e%1").arg(k));
        m_store.put(PersistedValues::permEntries, QStringLiteral("PermEntry3"),
                    QStringLiteral("p3"));
        m_store.put(PersistedValues::intern, PersistedValues::left, QStringLiteral("15"));
        m_log.clear();
        m_store.reads.clear();
        w->reloadStoredValues();
        // A reload repeats the slot, permanent and message loads but sends slot 0 through
        // reloadCurrentEntry. It skips the tray steps, the restart marker and restoreClipboard.
        const QStringList expected = {
            QStringLiteral("slot1=e1"),  QStringLiteral("slot2=e2"),
            QStringLiteral("slot3=e3"),  QStringLiteral("slot4=e4"),
            QStringLiteral("slot5=e5"),  QStringLiteral("perm1="),
            QStringLiteral("perm2="),    QStringLiteral("perm3=p3"),
            QStringLiteral("message="),  QStringLiteral("loadMemoryState"),
            QStringLiteral("current=e0")};
        QCOMPARE(m_log, expected);
        // Intern/Left is not even read, so the stored 15 cannot move the window.
        QVERIFY(!m_store.reads.contains(QStringLiteral("Intern/Left")));
        QCOMPARE(w->left(), left);
        QCOMPARE(w->top(), top);
        QVERIFY(m_store.writes.isEmpty());

        // After shutDown, reloading is again a no-op.
        w->shutDown();
        m_log.clear();
        w->reloadStoredValues();
        QVERIFY(m_log.isEmpty());
    }

    void placement_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("top");
        QTest::addColumn<QSizeF>("screen");
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<double>("expectedLeft");
        QTest::addColumn<double>("expectedTop");
        // Each expected edge is the screen minus this size, rounded half to even to a whole twip
        // and then halved toward zero, unless a stored edge parses.
        const QSizeF win(5532, 6900);
        QTest::newRow("centred") << ""
                                 << "" << QSizeF(19200, 14400) << win << 6834.0 << 3750.0;
        // 6897 - 5532 = 1365, and halving toward zero gives 682, not 683.
        QTest::newRow("odd difference") << ""
                                        << "" << QSizeF(6897, 8265) << win << 682.0 << 682.0;
        // 5517 - 5532 = -15 halves toward zero to -7, so the window may start partly off screen.
        QTest::newRow("negative difference") << ""
                                             << "" << QSizeF(5517, 6885) << win << -7.0 << -7.0;
        // 5533.5 - 5532 = 1.5 rounds to 2, which halves to 1.
        QTest::newRow("half twip rounds to even (up)")
            << ""
            << "" << QSizeF(5533.5, 6901.5) << win << 1.0 << 1.0;
        // 5534.5 - 5532 = 2.5 also rounds to 2, which halves to 1.
        QTest::newRow("half twip rounds to even (down)")
            << ""
            << "" << QSizeF(5534.5, 6902.5) << win << 1.0 << 1.0;
        // Each edge is chosen on its own: a stored Top does not stop Left from centring.
        QTest::newRow("left centred, top stored")
            << ""
            << "300" << QSizeF(19200, 14400) << win << 6834.0 << 300.0;
        // A stored negative edge is taken as it is.
        QTest::newRow("both stored") << "-450"
                                     << "1200" << QSizeF(19200, 14400) << win << -450.0 << 1200.0;
        // Texts that do not parse count as not stored, even "12x" with its leading number, and the
        // edge is centred.
        QTest::newRow("garbage centres")
            << "abc"
            << "12x" << QSizeF(19200, 14400) << win << 6834.0 << 3750.0;
    }
    void placement()
    {
        QFETCH(QString, left);
        QFETCH(QString, top);
        QFETCH(QSizeF, screen);
        QFETCH(QSizeF, window);
        QFETCH(double, expectedLeft);
        QFETCH(double, expectedTop);
        // An empty column leaves the key absent from the store rather than storing an empty text.
        if (!left.isEmpty())
            m_store.put(PersistedValues::intern, PersistedValues::left, left);
        if (!top.isEmpty())
            m_store.put(PersistedValues::intern, PersistedValues::top, top);
        m_screen = screen;
        m_window = window;
        auto w = make();
        w->startUp();
        QCOMPARE(w->left(), expectedLeft);
        QCOMPARE(w->top(), expectedTop);
    }

    // The window manager tells the frame only after start-up has centred the
    // window: the centred edges follow the outer size; stored or moved ones stay.
    void frameKnownLate_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("top");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QPointF>("movedTo");
        QTest::addColumn<QPointF>("expected");
        // The frame makes the 5532 x 6900 window 5562 x 7215 outside.
        QTest::newRow("centred") << ""
                                 << "" << false << QPointF() << QPointF(6819, 3592);
        // With the outer size 5562 x 7215, centring gives (19200 - 5562) / 2 = 6819 and 7185 / 2 =
        // 3592 toward zero. A stored edge keeps its value while the other edge is centred again.
        QTest::newRow("left stored") << "1500"
                                     << "" << false << QPointF() << QPointF(1500, 3592);
        QTest::newRow("top stored") << ""
                                    << "300" << false << QPointF() << QPointF(6819, 300);
        QTest::newRow("both stored") << "1500"
                                     << "300" << false << QPointF() << QPointF(1500, 300);
        // A position reported through onWindowMoved counts as the user's and is kept.
        QTest::newRow("moved by the user") << ""
                                           << "" << true << QPointF(600, 450) << QPointF(600, 450);
        // The view reports whole pixels: 6834 twips show as pixel 456.
        QTest::newRow("reported on its own pixel")
            << ""
            << "" << true << QPointF(456 * 15, 250 * 15) << QPointF(6819, 3592);
    }
    void frameKnownLate()
    {
        QFETCH(QString, left);
        QFETCH(QString, top);
        QFETCH(bool, moved);
        QFETCH(QPointF, movedTo);
        QFETCH(QPointF, expected);
        if (!left.isEmpty())
            m_store.put(PersistedValues::intern, PersistedValues::left, left);
        if (!top.isEmpty())
            m_store.put(PersistedValues::intern, PersistedValues::top, top);
        auto w = make();
        w->startUp();
        // The move comes between start-up and the frame report, which is the only order these rows
        // check.
        if (moved)
            w->onWindowMoved(movedTo.x(), movedTo.y());
        // m_window grows to the outer size before the notice, because onOuterSizeChanged reads the
        // extents callback.
        m_window = QSizeF(5562, 7215);
        w->onOuterSizeChanged();
        QCOMPARE(QPointF(w->left(), w->top()), expected);
    }

    void lateFrameAgreesWithCenterAndSave()
    {
        auto w = make();
        w->startUp();
        // Before the frame is known, the window is centred by its inner size.
        QCOMPARE(QPointF(w->left(), w->top()), QPointF(6834, 3750));
        m_window = QSizeF(5562, 7215);
        w->onOuterSizeChanged();
        const QPointF started(w->left(), w->top());
        // The spy starts after the late frame, so it counts only what centerAndSave does.
        QSignalSpy moved(w.get(), &MainWindow::placementChanged);
        QVERIFY(w->centerAndSave());
        QCOMPARE(QPointF(w->left(), w->top()), started);
        // The late frame already put the window where centerAndSave would, so nothing moves and
        // placementChanged is not emitted.
        QCOMPARE(moved.count(), 0);

        // Moved, then centred by "Ce&nter and Save": a new frame centres again.
        w->onWindowMoved(600, 450);
        QVERIFY(w->centerAndSave());
        m_window = QSizeF(5592, 7245);
        w->onOuterSizeChanged();
        // 19200 - 5592 = 13608 halves to 6804, and 14400 - 7245 = 7155 halves toward zero to 3577.
        // After centerAndSave, the edges follow the frame again.
        QCOMPARE(QPointF(w->left(), w->top()), QPointF(6804, 3577));
    }

    void minimizeHidesAndShowEnables()
    {
        auto w = make();
        w->startUp();
        w->showWindow();
        QVERIFY(w->isVisible());
        // Showing the window turns both position menu entries on.
        QVERIFY(w->savePositionEnabled());
        QVERIFY(w->centerAndSaveEnabled());
        w->minimize();
        QVERIFY(!w->isVisible());
        QCOMPARE(w->state(), MainWindow::State::Normal);
        // Hiding turns them off again, even though the state stays Normal.
        QVERIFY(!w->savePositionEnabled());
        QVERIFY(!w->centerAndSaveEnabled());
    }

    void savePositionWritesTopThenLeft()
    {
        auto w = make();
        w->startUp();
        w->onWindowMoved(1500, -225);
        QVERIFY(w->savePosition());
        // The keys are compared in order, so Top must be written before Left.
        QCOMPARE(m_store.writtenKeys(),
                 QStringList({QStringLiteral("Intern/Top"), QStringLiteral("Intern/Left")}));
        // Edges are stored as plain decimal text, with negative ones carrying a minus sign.
        QCOMPARE(m_store.get(PersistedValues::intern, PersistedValues::top),
                 std::optional<QString>(QStringLiteral("-225")));
        QCOMPARE(m_store.get(PersistedValues::intern, PersistedValues::left),
                 std::optional<QString>(QStringLiteral("1500")));
        QCOMPARE(w->left(), 1500.0);

        // The saved position comes back at the next start.
        auto again = make();
        again->startUp();
        QCOMPARE(again->left(), 1500.0);
        QCOMPARE(again->top(), -225.0);
    }

    void centerAndSaveMovesThenStoresEmptyTexts()
    {
        // The stored edges place the window at 15, 30, so centerAndSave has to move it.
        m_store.put(PersistedValues::intern, PersistedValues::left, QStringLiteral("15"));
        m_store.put(PersistedValues::intern, PersistedValues::top, QStringLiteral("30"));
        auto w = make();
        w->startUp();
        QSignalSpy moved(w.get(), &MainWindow::placementChanged);
        QVERIFY(w->centerAndSave());
        // Moving to the centre emits placementChanged exactly once.
        QCOMPARE(moved.count(), 1);
        QCOMPARE(w->left(), 6834.0);
        QCOMPARE(m_store.writtenKeys(),
                 QStringList({QStringLiteral("Intern/Top"), QStringLiteral("Intern/Left")}));
        // The stored edges become empty texts rather than the centred numbers, so later starts
        // centre again instead of reusing 6834.
        QCOMPARE(m_store.get(PersistedValues::intern, PersistedValues::left),
                 std::optional<QString>(QString()));
        // A later start on another screen centres for that screen.
        m_screen = QSizeF(28800, 16200);
        auto again = make();
        again->startUp();
        // (28800 - 5532) / 2 = 11634 and (16200 - 6900) / 2 = 4650, so the empty texts centre on
        // the new screen.
        QCOMPARE(again->left(), 11634.0);
        QCOMPARE(again->top(), 4650.0);
    }

    void failingPositionWriteIsReported()
    {
        auto w = make();
        w->startUp();
        // Set after start-up, so only the menu actions meet the failing writes; each one reports
        // failure by returning false.
        m_store.failAllWrites = true;
        QVERIFY(!w->savePosition());
        QVERIFY(!w->centerAndSave());
    }

    void shutDownOrderAndNoWrites()
    {
        auto w = make();
        w->startUp();
        // Clears what start-up logged and wrote, so only shut-down is compared.
        m_log.clear();
        m_store.writes.clear();
        w->exitProgram();
        // The tray hook goes before the tray icon, then the info and alarm windows are closed.
        QCOMPARE(
            m_log,
            QStringList({QStringLiteral("removeTrayHook"), QStringLiteral("removeTrayIcon"),
                         QStringLiteral("closeInfoWindow"), QStringLiteral("closeAlarmWindow")}));
        QVERIFY(m_store.writes.isEmpty());
        // A second close does not run it again.
        w->shutDown();
        QCOMPARE(m_log.size(), 4);
    }

    void withoutTrayTheWindowStaysReachable()
    {
        auto w = make();
        // Set before startUp, so start-up leaves the window shown rather than hiding it to a tray
        // that is not there.
        w->setTrayPresent(false);
        w->startUp();
        QVERIFY(w->isVisible());
        w->minimize();
        QVERIFY(w->isVisible());
        // Without a tray, minimising really minimises, and the position entries stay off until the
        // state is back to Normal.
        QCOMPARE(w->state(), MainWindow::State::Minimised);
        QVERIFY(!w->savePositionEnabled());
        w->onWindowStateChanged(MainWindow::State::Normal);
        QVERIFY(w->savePositionEnabled());
        // Once the icon is there, minimising hides to the tray again.
        w->setTrayPresent(true);
        w->minimize();
        QVERIFY(!w->isVisible());
        // Losing the icon while hidden brings the window back.
        w->setTrayPresent(false);
        QVERIFY(w->isVisible());
    }

    void edgeTextHasNoGrouping()
    {
        // Edge texts carry no digit grouping, so 123450 is stored as written. parseEdge rejects
        // text with trailing characters such as " px".
        QCOMPARE(MainWindow::edgeText(123450), QStringLiteral("123450"));
        QCOMPARE(MainWindow::edgeText(-7), QStringLiteral("-7"));
        QCOMPARE(MainWindow::parseEdge(QStringLiteral("123450")), std::optional<double>(123450));
        QVERIFY(!MainWindow::parseEdge(QStringLiteral("12 px")));
    }
};

QTEST_GUILESS_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
