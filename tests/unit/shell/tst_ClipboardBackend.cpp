/*
 * Checks, through data-driven Qt tests, how ClipboardBackend chooses between the Wayland clipboard
 * and XWayland, what it tells the user about that choice, and how it detects a Wayland session
 * from the environment. choose is given the session flag, a probe result and a protocol name, and
 * each row states the expected choice and the phrases its message must contain. The session test
 * rewrites WAYLAND_DISPLAY and XDG_SESSION_TYPE before each call, so its rows depend only on those
 * two variables.
 */
#include "ClipboardBackend.h"

#include <QTest>

using Probe = ClipboardBackend::WaylandProbe;

class TestClipboardBackend : public QObject
{
    Q_OBJECT
private slots:
    void choose_data()
    {
        QTest::addColumn<bool>("waylandSession");
        // Probe must be known to Qt's meta-type system for addColumn to accept it as a column
        // type.
        QTest::addColumn<Probe>("probe");
        QTest::addColumn<bool>("wayland");
        // Words the message must hold; none: nothing is said.
        QTest::addColumn<QStringList>("says");
        const QString xwayland = QStringLiteral("through XWayland");

        // Outside a Wayland session the probe result does not matter: both X11 rows expect no
        // Wayland and an empty message, whether Wayland was built in or not.
        QTest::newRow("x11 session") << false << Probe::NotBuilt << false << QStringList{};
        QTest::newRow("x11 session, built with wayland")
            << false << Probe::Available << false << QStringList{};
        QTest::newRow("data control")
            << true << Probe::Available << true
            << QStringList{QStringLiteral("through the Wayland compositor"),
                           QStringLiteral("zwlr_data_control_manager_v1")};
        // Every Wayland row that falls back expects a message giving the reason and naming
        // XWayland.
        QTest::newRow("no data control (GNOME)")
            << true << Probe::NoDataControl << false
            << QStringList{QStringLiteral("offers no data-control protocol"), xwayland};
        QTest::newRow("no connection") << true << Probe::NoConnection << false
                                       << QStringList{QStringLiteral("cannot connect"), xwayland};
        QTest::newRow("no seat") << true << Probe::NoSeat << false
                                 << QStringList{QStringLiteral("no seat"), xwayland};
        QTest::newRow("built without wayland")
            << true << Probe::NotBuilt << false
            << QStringList{QStringLiteral("no Wayland clipboard"), xwayland};
    }

    void choose()
    {
        QFETCH(bool, waylandSession);
        QFETCH(Probe, probe);
        QFETCH(bool, wayland);
        QFETCH(QStringList, says);
        const ClipboardBackend::Choice choice =
            ClipboardBackend::choose(waylandSession, probe, "zwlr_data_control_manager_v1");
        QCOMPARE(choice.wayland, wayland);
        // An empty expected list requires an empty message, and a non-empty list requires some
        // message; each phrase is then checked on its own, and the message is printed on failure.
        QCOMPARE(choice.message.isEmpty(), says.isEmpty());
        for (const QString &words : std::as_const(says))
            QVERIFY2(choice.message.contains(words), qPrintable(choice.message));
    }

    void waylandSession_data()
    {
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<bool>("wayland");
        QTest::newRow("x11") << QByteArray() << QByteArray("x11") << false;
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << false;
        QTest::newRow("wayland display") << QByteArray("wayland-1") << QByteArray() << true;
        // Either variable alone counts as a Wayland session; here only XDG_SESSION_TYPE is set to
        // wayland.
        QTest::newRow("session type") << QByteArray() << QByteArray("wayland") << true;
    }

    void waylandSession()
    {
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, sessionType);
        QFETCH(bool, wayland);
        const auto set = [](const char *name, const QByteArray &value) {
            // An empty value unsets the variable rather than setting it to empty, so the
            // nothing-set row sees both variables absent.
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        set("WAYLAND_DISPLAY", waylandDisplay);
        set("XDG_SESSION_TYPE", sessionType);
        QCOMPARE(ClipboardBackend::isWaylandSession(), wayland);
    }
};

// No application object is created, so choose and isWaylandSession run without one.
QTEST_APPLESS_MAIN(TestClipboardBackend)
#include "tst_ClipboardBackend.moc"
