#include "E2eSession.h"
#include "PersistedValues.h"

#include <QTest>

namespace {
constexpr int reactionMs = E2eSession::reactionMs;
} // namespace

// The store file as another program can make it: busy when the program starts.
class TestStoreE2e : public QObject
{
    Q_OBJECT

    std::unique_ptr<E2eSession> m_session;

    std::optional<QString> entry(int slot)
    {
        return m_session->storedValue(PersistedValues::entries, PersistedValues::entryKey(slot));
    }

private slots:
    void initTestCase()
    {
        m_session = std::make_unique<E2eSession>();
        QVERIFY2(m_session->isUp(), "the X session did not start");
    }
    void cleanupTestCase() { m_session.reset(); }
    void cleanup() { m_session->killQuillet(); }

    void busyAtStartUpLosesNothing()
    {
        QVERIFY(m_session->reset());
        m_session->newProfile();
        // A first run makes the file.
        QVERIFY(m_session->startQuillet());
        QVERIFY(m_session->settleClipboard("from the first run"));
        m_session->stopQuillet();
        QVERIFY(m_session->reset());

        // Another program holds the write lock for longer than start-up waits.
        QProcess holder;
        holder.start(QStringLiteral("sqlite3"), {m_session->storePath()});
        QVERIFY(holder.waitForStarted());
        holder.write("BEGIN IMMEDIATE;\n.shell echo held\n");
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += holder.readAllStandardOutput()).contains("held"),
                                 reactionMs);
        QVERIFY(m_session->startQuillet());
        QVERIFY2(m_session->quilletLog().contains("tries the file again"),
                 m_session->quilletLog().constData());

        // Texts copied meanwhile are kept. Once the program has settled on the
        // offer it has filed it; the second text is written back, so the
        // program holds the clipboard once it is filed.
        const int settled = m_session->timesSettled();
        QProcess *offer = m_session->offer(QStringLiteral("copied while busy"), {});
        QTRY_VERIFY_WITH_TIMEOUT(m_session->timesSettled() > settled, reactionMs);
        QVERIFY(m_session->timesAsked(offer, "TARGETS") > 0);
        m_session->copyWithXclip("copied while busy, too");
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->holdsClipboard(offer), reactionMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_session->quilletHoldsClipboard(), reactionMs);
        QCOMPARE(entry(0), std::optional<QString>(QStringLiteral("from the first run")));

        // Once the lock goes, the file gets what happened meanwhile.
        holder.write("ROLLBACK;\n.quit\n");
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished());
        QTRY_COMPARE_WITH_TIMEOUT(
            entry(0), std::optional<QString>(QStringLiteral("copied while busy, too")), reactionMs);
        QCOMPARE(entry(1), std::optional<QString>(QStringLiteral("copied while busy")));
        QTRY_VERIFY_WITH_TIMEOUT(m_session->quilletLog().contains("is in use again"), reactionMs);
    }
};

QTEST_MAIN(TestStoreE2e)
#include "tst_StoreE2e.moc"
