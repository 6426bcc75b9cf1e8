#include "E2eSession.h"

#include <QRandomGenerator>
#include <QTest>

namespace {
constexpr int reactionMs = E2eSession::reactionMs;
constexpr int pairs = 200;
constexpr int latestSecondCopyMs = 600;
} // namespace

// Two copies in quick succession elsewhere while the program files the first
// and writes it back: the newer copy must never be undone.
class TestClipboardRaceE2e : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<E2eSession> m_session;

private slots:
    void initTestCase()
    {
        m_session = std::make_unique<E2eSession>();
        QVERIFY2(m_session->isUp(), "the X session did not start");
        QVERIFY(m_session->startWithFirstTextFiled());
    }
    void cleanupTestCase() { m_session.reset(); }

    void newerCopyIsNeverUndone()
    {
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        int lost = 0;
        for (int i = 0; i < pairs; ++i) {
            const QByteArray a = "race A " + QByteArray::number(i);
            const QByteArray b = "race B " + QByteArray::number(i);
            m_session->copyWithXclip(a);
            QTest::qWait(int(random.bounded(latestSecondCopyMs + 1)));
            QProcess *second = m_session->copyWithXclip(b);
            // xclip ends when the program takes the clipboard: to write back
            // B, or, when it undoes the newer copy, A. Its write is a clear
            // and a write, so the clipboard is briefly empty in between.
            QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, reactionMs);
            QTRY_VERIFY_WITH_TIMEOUT(m_session->quilletHoldsClipboard(), reactionMs);
            const std::optional<QByteArray> pasted = m_session->pasteWithXclip();
            if (pasted != b) {
                ++lost;
                qInfo() << "pair" << i << "lost B; the clipboard holds" << pasted.value_or("?");
            }
        }
        qInfo("%d of %d newer copies lost (seed %u)", lost, pairs, seed);
        QCOMPARE(lost, 0);
    }
};

QTEST_MAIN(TestClipboardRaceE2e)
#include "tst_ClipboardRaceE2e.moc"
