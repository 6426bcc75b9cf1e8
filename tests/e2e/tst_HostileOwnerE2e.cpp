/*
 * Runs the program against clipboard owners that answer in odd ways and checks what it files, what
 * it logs and how much memory it peaks at. Before each test, init starts the program with a first
 * text already filed and checks that the owner of that text still holds the clipboard. A test then
 * starts an owner with its own arguments through attack and waits up to reactionMs for the program
 * to react. It ends with nextCopyIsFiled, which shows that the program still takes a copy. cleanup
 * kills the program between tests.
 */
#include "E2eSession.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {
constexpr int reactionMs = E2eSession::reactionMs;
const QString entries = QStringLiteral("Entries");
QString entry(int k)
{
    // Keys of the slots in the "Entries" group, as read by stored.
    return QStringLiteral("Entry%1").arg(k);
}
// What the program says when it abandons a transfer that is too large.
const QByteArray abandoned = "not read";
// A generous bound, far below what keeping a transfer of 1 GiB would take.
constexpr qint64 residentBoundKib = 128 * 1024 + 200 * 1000;

// Peak resident memory of a process, in KiB.
qint64 peakResidentKib(qint64 pid)
{
    // Reads the Linux /proc status file of the process, so this only works where /proc exists.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Static, so the pattern is built once for both tests. VmHWM is the kernel's peak resident
    // size in kB. A missing file or a missing line gives -1.
    static const QRegularExpression hwm(QStringLiteral("VmHWM:\\s+(\\d+) kB"));
    const auto match = hwm.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}
} // namespace

// Clipboard owners that misbehave on purpose: the program files nothing
// wrong, keeps its memory bounded and still takes the next copy.
class TestHostileOwnerE2e : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<E2eSession> m_session;

    QProcess *attack(const QStringList &args)
    {
        // The session starts the owner binary named by HOSTILE_OWNER_BINARY and returns its
        // process, so tests can ask whether it holds the clipboard.
        return m_session->startOwner(QStringLiteral(HOSTILE_OWNER_BINARY), args);
    }
    std::optional<QString> stored(int k) { return m_session->storedValue(entries, entry(k)); }

    // The program still works: the next copy is filed.
    void nextCopyIsFiled() { QVERIFY(m_session->settleClipboard("after the attack")); }

private slots:
    void initTestCase()
    {
        m_session = std::make_unique<E2eSession>();
        QVERIFY2(m_session->isUp(), "the X session did not start");
    }
    void cleanupTestCase() { m_session.reset(); }

    void init()
    {
        QProcess *first = m_session->startWithFirstTextFiled();
        QVERIFY(first);
        QVERIFY(m_session->holdsClipboard(first));
    }
    void cleanup() { m_session->killQuillet(); }

    void oversizedTextIsAbandoned_data()
    {
        QTest::addColumn<QStringList>("args");
        // The first row announces a small size but never ends its parts. The second announces 1
        // GiB outright.
        QTest::newRow("parts without end, small size announced")
            << QStringList{QStringLiteral("endless")};
        QTest::newRow("parts, size announced over the limit") << QStringList{
            QStringLiteral("endless"), QStringLiteral("--announce"), QStringLiteral("1073741824")};
    }
    void oversizedTextIsAbandoned()
    {
        QFETCH(QStringList, args);
        QProcess *owner = attack(args);
        QVERIFY(m_session->holdsClipboard(owner));
        QTRY_VERIFY_WITH_TIMEOUT(m_session->quilletLog().contains(abandoned), reactionMs);
        // Nothing filed, the clipboard left alone, said once.
        QVERIFY(m_session->holdsClipboard(owner));
        // Slot 0 still holds the first text, so nothing new was filed ahead of it.
        QCOMPARE(stored(0), std::optional<QString>(QStringLiteral("first")));
        // The owner keeps sending parts, yet the program logs the abandonment only once.
        QCOMPARE(m_session->quilletLog().count(abandoned), 1);
        const qint64 peak = peakResidentKib(m_session->quillet()->processId());
        // The check peak > 0 also fails when the status file could not be read (-1). The message
        // shows the measured value.
        QVERIFY2(peak > 0 && peak < residentBoundKib, QByteArray::number(peak).constData());
        nextCopyIsFiled();
    }

    void manyFormatNamesAreNoText()
    {
        // The count is taken before the owner starts, so the wait below sees only a settle caused
        // by this owner.
        const int settled = m_session->timesSettled();
        QProcess *owner = attack({QStringLiteral("targets")});
        QVERIFY(m_session->holdsClipboard(owner));
        QTRY_VERIFY_WITH_TIMEOUT(m_session->timesSettled() > settled, reactionMs);
        QVERIFY(m_session->timesAsked(owner, "TARGETS") > 0);
        // An owner without usable text is filed as an empty entry in slot 0, which pushes the
        // first text down to slot 1.
        QCOMPARE(stored(0), std::optional<QString>(QString()));
        QCOMPARE(stored(1), std::optional<QString>(QStringLiteral("first")));
        const qint64 peak = peakResidentKib(m_session->quillet()->processId());
        QVERIFY2(peak > 0 && peak < residentBoundKib, QByteArray::number(peak).constData());
        nextCopyIsFiled();
    }

    void answerOfAnotherTypeIsNoText()
    {
        QProcess *owner = attack({QStringLiteral("integer")});
        QVERIFY(m_session->holdsClipboard(owner));
        // The wait ensures the program has actually asked for text and got the answer before
        // storage is checked.
        QTRY_VERIFY_WITH_TIMEOUT(m_session->timesAsked(owner, "UTF8_STRING") >= 1, reactionMs);
        QTRY_COMPARE_WITH_TIMEOUT(stored(1), std::optional<QString>(QStringLiteral("first")),
                                  reactionMs);
        QCOMPARE(stored(0), std::optional<QString>(QString()));
        nextCopyIsFiled();
        // After the next copy, no stored value equals "ABCD", so the answer of the wrong type was
        // never kept as text.
        QVERIFY(!m_session->allStoredValues().contains(QStringLiteral("ABCD")));
    }

    void ownerDyingMidTransferFilesNothing()
    {
        QProcess *owner =
            attack({QStringLiteral("dies"), QStringLiteral("--parts"), QStringLiteral("3")});
        // The owner ends by itself after sending its three parts.
        QTRY_VERIFY_WITH_TIMEOUT(owner->state() == QProcess::NotRunning, reactionMs);
        // Its parts were read; the empty clipboard it leaves is filed as such.
        QTRY_COMPARE_WITH_TIMEOUT(stored(1), std::optional<QString>(QStringLiteral("first")),
                                  reactionMs);
        QCOMPARE(stored(0), std::optional<QString>(QString()));
        nextCopyIsFiled();
        // The parts read before the owner died never reach any stored value.
        for (const QString &value : m_session->allStoredValues())
            QVERIFY(!value.startsWith(QStringLiteral("xxxx")));
    }
};

QTEST_MAIN(TestHostileOwnerE2e)
#include "tst_HostileOwnerE2e.moc"
