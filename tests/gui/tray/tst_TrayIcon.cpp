/*
 * Qt Test cases for TrayIcon. Each fixture builds it with a drawn green icon, a tool tip and two
 * callbacks that log "showFromTray" and "openTrayMenu" into calls. The fixture replaces the tray
 * availability check with one that counts its calls and returns trayThere, and it allows four
 * retries 5 ms apart. Tests emit the system tray icon's activated signal to see which callback
 * runs. They use QTRY_ macros to wait while the retries poll for a tray that appears late or
 * never.
 */
#include "TrayIcon.h"

#include <QApplication>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Registers the enum as a metatype so it can serve as a QTest data column.
Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)

class TestTrayIcon : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        QStringList calls;
        // Tests flip this while waiting to make a tray appear or stay absent.
        bool trayThere = true;
        // Counts every availability check, including the one made by addTrayIcon itself.
        int checks = 0;
        TrayIcon tray;

        Fixture()
            : tray(programIcon(), u"Quillet"_s,
                   {[this] { calls.append(u"showFromTray"_s); },
                    [this] { calls.append(u"openTrayMenu"_s); }})
        {
            tray.setAvailabilityCheck([this] {
                ++checks;
                return trayThere;
            });
            // With this policy, a tray that never appears costs 1 + 4 checks: the first in
            // addTrayIcon and then four retries.
            tray.setRetryPolicy(5ms, 4);
        }
        static QIcon programIcon()
        {
            QPixmap pixmap(32, 32);
            pixmap.fill(Qt::darkGreen);
            return QIcon(pixmap);
        }
    };

private slots:
    void pressesDecide_data()
    {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("left press") << QSystemTrayIcon::Trigger << QStringList{u"showFromTray"_s};
        QTest::newRow("right press") << QSystemTrayIcon::Context << QStringList{u"openTrayMenu"_s};
        // Double clicks, middle clicks and unknown reasons run neither callback.
        QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << QStringList{};
        QTest::newRow("middle button") << QSystemTrayIcon::MiddleClick << QStringList{};
        QTest::newRow("unknown") << QSystemTrayIcon::Unknown << QStringList{};
    }
    void pressesDecide()
    {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(QStringList, calls);

        Fixture f;
        f.tray.addTrayIcon();
        QVERIFY(f.tray.systemTrayIcon());
        // The signal is emitted directly, so no real mouse input or tray is needed.
        emit f.tray.systemTrayIcon()->activated(reason);
        QCOMPARE(f.calls, calls);
    }

    // TrayClickRule maps mouse events to actions on its own, without any TrayIcon.
    void ruleWithoutATray_data()
    {
        QTest::addColumn<TrayClickRule::MouseEvent>("event");
        QTest::addColumn<TrayClickRule::Action>("action");
        QTest::newRow("left") << TrayClickRule::MouseEvent::LeftPress
                              << TrayClickRule::Action::ShowFromTray;
        QTest::newRow("right") << TrayClickRule::MouseEvent::RightPress
                               << TrayClickRule::Action::OpenTrayMenu;
        QTest::newRow("other") << TrayClickRule::MouseEvent::Other
                               << TrayClickRule::Action::Nothing;
    }
    void ruleWithoutATray()
    {
        QFETCH(TrayClickRule::MouseEvent, event);
        QFETCH(TrayClickRule::Action, action);
        QCOMPARE(TrayClickRule::actionFor(event), action);
    }

    void shownAtOnceWhenATrayIsThere()
    {
        Fixture f;
        QSignalSpy shown(&f.tray, &TrayIcon::shownInTray);
        f.tray.addTrayIcon();

        QVERIFY(f.tray.isVisibleInTray());
        QVERIFY(!f.tray.isWaitingForTray());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(f.tray.systemTrayIcon()->toolTip(), u"Quillet"_s);
        QVERIFY(!f.tray.systemTrayIcon()->icon().isNull());
        // No context menu is attached; a right press reaches the openTrayMenu callback instead.
        QCOMPARE(f.tray.systemTrayIcon()->contextMenu(), nullptr);

        // A second add keeps the single icon and emits shownInTray no second time.
        f.tray.addTrayIcon(); // one icon per run
        QCOMPARE(shown.size(), 1);
    }

    void shownWhenATrayAppearsLater()
    {
        Fixture f;
        f.trayThere = false;
        // A large retry count keeps it waiting until trayThere is set to true below.
        f.tray.setRetryPolicy(5ms, 1000);
        QSignalSpy shown(&f.tray, &TrayIcon::shownInTray);
        f.tray.addTrayIcon();
        QVERIFY(!f.tray.isVisibleInTray());
        QVERIFY(f.tray.isWaitingForTray());

        // Waits for at least three failed checks, to show the icon stays hidden while no tray is
        // there.
        QTRY_VERIFY(f.checks >= 3);
        QVERIFY(!f.tray.isVisibleInTray());
        f.trayThere = true;
        QTRY_VERIFY(f.tray.isVisibleInTray());
        QCOMPARE(shown.size(), 1);
        QVERIFY(!f.tray.isWaitingForTray());

        emit f.tray.systemTrayIcon()->activated(QSystemTrayIcon::Trigger);
        QCOMPARE(f.calls, QStringList{u"showFromTray"_s});
    }

    void givesUpAfterItsRetries()
    {
        Fixture f;
        f.trayThere = false;
        f.tray.addTrayIcon();
        QTRY_VERIFY(!f.tray.isWaitingForTray());
        // One check at add plus the four retries from the fixture's policy.
        QCOMPARE(f.checks, 1 + 4);
        QVERIFY(!f.tray.isVisibleInTray());
    }

    void tipFollowsWhileShownAndWaiting()
    {
        Fixture f;
        f.trayThere = false;
        f.tray.addTrayIcon();
        // Set while no icon is there: the icon made later takes it.
        f.tray.setToolTip(u"Quillet \u2013 Timer: 0:04:59 left"_s);
        f.trayThere = true;
        QTRY_VERIFY(f.tray.systemTrayIcon());
        QCOMPARE(f.tray.systemTrayIcon()->toolTip(), u"Quillet \u2013 Timer: 0:04:59 left"_s);
        // While the icon is shown, a new tip reaches it at once, and toolTip() reports the same
        // text.
        f.tray.setToolTip(u"Quillet"_s);
        QCOMPARE(f.tray.systemTrayIcon()->toolTip(), u"Quillet"_s);
        QCOMPARE(f.tray.toolTip(), u"Quillet"_s);
    }

    void removeDeletesTheIcon()
    {
        Fixture f;
        f.tray.addTrayIcon();
        QVERIFY(f.tray.isVisibleInTray());
        f.tray.removeTrayIcon();
        QVERIFY(!f.tray.isVisibleInTray());
        // Removing deletes the system tray icon, so the accessor returns null afterwards.
        QCOMPARE(f.tray.systemTrayIcon(), nullptr);
    }

    void removeWhileWaitingStopsTheRetries()
    {
        Fixture f;
        f.trayThere = false;
        QSignalSpy shown(&f.tray, &TrayIcon::shownInTray);
        f.tray.addTrayIcon();
        // Removing while waiting stops the retries, so only the initial check runs and shownInTray
        // is never emitted.
        f.tray.removeTrayIcon();
        QVERIFY(!f.tray.isWaitingForTray());
        QCOMPARE(f.checks, 1);
        QCOMPARE(shown.size(), 0);
        QVERIFY(!f.tray.isVisibleInTray());
    }
};

QTEST_MAIN(TestTrayIcon)
#include "tst_TrayIcon.moc"
