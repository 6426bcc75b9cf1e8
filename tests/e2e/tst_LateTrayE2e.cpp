#include "E2eSession.h"

#include <QTest>

// A desktop whose panel starts after the program: the window stays reachable
// until the icon is in the tray.
class TestLateTrayE2e : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<E2eSession> m_session;

    std::optional<E2eSession::Window> window(bool icon)
    {
        for (const auto &w : m_session->windowsOfClass(QStringLiteral("quillet"))) {
            const bool small = w.geometry.width() <= 64 && w.geometry.width() > 1;
            if (icon ? small : w.name == QLatin1String("Quillet") && w.geometry.width() > 300)
                return w;
        }
        return std::nullopt;
    }
    bool viewable(bool icon) { return m_session->isShown(window(icon)); }

private slots:
    void initTestCase()
    {
        m_session = std::make_unique<E2eSession>(false);
        QVERIFY2(m_session->isUp(), "the X session did not start");
        QVERIFY(m_session->startQuillet());
    }
    void cleanupTestCase() { m_session.reset(); }

    void windowShowsUntilTheTrayComes()
    {
        QTRY_VERIFY_WITH_TIMEOUT(viewable(false), E2eSession::reactionMs);
        QVERIFY(!window(true));
        // Without a tray, the window lists itself in the taskbar.
        QVERIFY(!m_session
                     ->run(QStringLiteral("xprop"), {QStringLiteral("-id"), window(false)->id,
                                                     QStringLiteral("_NET_WM_WINDOW_TYPE")})
                     .contains("UTILITY"));

        QVERIFY(m_session->startTray());
        QTRY_VERIFY_WITH_TIMEOUT(viewable(true), E2eSession::reactionMs);

        // From now on Minimize hides the window to the tray.
        m_session->key(QStringLiteral("Escape"), window(false)->id);
        QTRY_VERIFY_WITH_TIMEOUT(!viewable(false), E2eSession::reactionMs);
        m_session->click(window(true)->geometry.center(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(viewable(false), E2eSession::reactionMs);
    }
};

QTEST_GUILESS_MAIN(TestLateTrayE2e)
#include "tst_LateTrayE2e.moc"
