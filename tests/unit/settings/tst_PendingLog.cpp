/*
 * Checks the on-disk log that holds batches of settings writes until they are committed. A
 * PendingLog appends one record per batch. A later PendingLog on the same path reads them back
 * through openExisting and readBatches, and the static decode parses raw bytes, so cut, foreign or
 * hand-built bytes can be fed to it directly. Batches are compared as strings built by describe,
 * so a mismatch shows as readable text. The tests also require that texts already in the log, or
 * named by a digest, are not written again, that clear forgets them, and that a second PendingLog
 * on a held path keeps no log.
 */
#include "PendingLog.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using Batch = PendingLog::Batch;

namespace {

// Renders batches as "[section/key=text, ...] [...]", so one batch holding E/0="new" gives
// "[E/0=new]" and no batches give an empty string. A write with a null text and a nonempty digest
// shows as '#' and the digest in hex, which keeps a write named by its digest apart from one whose
// text is empty.
QString describe(const QList<Batch> &batches)
{
    QStringList parts;
    for (const Batch &batch : batches) {
        QStringList writes;
        for (const PendingLog::Write &write : batch)
            writes.append(write.section + u'/' + write.key + u'=' +
                          (write.text.isNull() && !write.digest.isEmpty()
                               ? u"#"_s + QString::fromLatin1(write.digest.toHex())
                               : write.text));
        parts.append(u'[' + writes.join(u", "_s) + u']');
    }
    return parts.join(u' ');
}

// Texts that an encoding could damage: a non-ASCII letter, CRLF, a character outside the Basic
// Multilingual Plane, a null QString and a leading byte order mark.
const Batch first{{u"Entries"_s, u"Entry0"_s, u"caf\u00e9\r\n\U0001F600"_s},
                  {u"Entries"_s, u"Entry1"_s, QString()},
                  {u"Entries"_s, u"Entry2"_s, u"\uFEFFstarts with a byte order mark"_s}};
const Batch second{{u"PermEntries"_s, u"PermEntry2"_s, QString(300, u'x')}};

} // namespace

class PendingLogTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Each test gets a fresh folder from init, so no log carries over from one test to the next.
    QString logPath() const { return m_dir->filePath(u"settings.sqlite-pending"_s); }
    QByteArray fileBytes() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void nextRunReadsWhatWasAppended()
    {
        {
            PendingLog log(logPath());
            QVERIFY(log.isEmpty());
            QVERIFY(log.append(first));
            QVERIFY(log.append(second));
            QVERIFY(!log.isEmpty());
        }
        // The masked permissions must equal no permissions, so neither the group nor others may
        // read the file.
        QCOMPARE(QFileInfo(logPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
        PendingLog next(logPath());
        // The first PendingLog was destroyed at the end of its scope, so this one opens the file
        // as a new run would, and it reads the batches in the order they were appended.
        QVERIFY(next.openExisting());
        QCOMPARE(describe(next.readBatches()), describe({first, second}));
        // What the next run appends follows what it found.
        QVERIFY(next.append(second));
        QCOMPARE(describe(next.readBatches()), describe({first, second, second}));
    }

    // Records appended after a cut record would never be read: the cut part goes.
    void nextRunAppendsAfterTheWholeRecords()
    {
        {
            PendingLog log(logPath());
            QVERIFY(log.append(first));
            QVERIFY(log.append(second));
        }
        // Cutting the last three bytes breaks the end of the second record, so only first is still
        // whole.
        QVERIFY(QFile::resize(logPath(), QFileInfo(logPath()).size() - 3));
        PendingLog next(logPath());
        QVERIFY(next.openExisting());
        QCOMPARE(describe(next.readBatches()), describe({first}));
        QVERIFY(next.append(second));
        // Decoding the raw file, not calling readBatches, shows that the cut tail was dropped from
        // the file itself before second was appended; otherwise the new record would sit behind
        // bytes no reader gets past.
        QCOMPARE(describe(PendingLog::decode(fileBytes())), describe({first, second}));
    }

    void noLogLeftMeansNothingToRead()
    {
        PendingLog log(logPath());
        // Neither openExisting nor readBatches creates a file: the path is still absent
        // afterwards.
        QVERIFY(!log.openExisting());
        QVERIFY(log.readBatches().isEmpty());
        QVERIFY(!QFileInfo::exists(logPath()));
    }

    // A crash in the middle of an append leaves a record without its end: at
    // every byte where it can stop, only the records before it are read.
    void everyCutReadsOnlyWholeRecords()
    {
        PendingLog log(logPath());
        QVERIFY(log.append(first));
        // Size of the file holding exactly one record, the boundary for the cuts below.
        const qsizetype firstSize = fileBytes().size();
        QVERIFY(log.append(second));
        const QByteArray bytes = fileBytes();
        for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
            // Any prefix shorter than the first record gives nothing, and any longer prefix short
            // of the whole file gives first alone. If the first record took 200 bytes, cut 199
            // gives an empty description and cut 200 gives first.
            const QList<Batch> read = PendingLog::decode(bytes.first(cut));
            QCOMPARE(describe(read), cut < firstSize ? QString() : describe({first}));
        }
        QCOMPARE(describe(PendingLog::decode(bytes)), describe({first, second}));
    }

    void garbageIsNoRecord_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("other bytes") << QByteArray("not a log at all");
        // Builds a record by hand: the tag, a 32-bit one in host byte order, a kind byte, two
        // 64-bit numbers, 64 filler bytes and the closing tag. Each row below picks the kind and
        // numbers its name describes, so decode must check them against the record instead of
        // trusting them.
        const auto record = [](quint8 kind, quint64 first, quint64 second) {
            QByteArray bytes("QPL1");
            const quint32 one = 1;
            bytes.append(reinterpret_cast<const char *>(&one), sizeof one);
            bytes.append(char(kind));
            bytes.append(reinterpret_cast<const char *>(&first), sizeof first);
            bytes.append(reinterpret_cast<const char *>(&second), sizeof second);
            return bytes + QByteArray(64, 'a') + "QPL.";
        };
        // ~quint64(0) is the largest 64-bit value, a length no record can hold.
        QTest::newRow("a length beyond the end") << record(0, ~quint64(0), 0);
        QTest::newRow("a text of its own record") << record(1, 0, 8);
        QTest::newRow("a text beyond the end") << record(1, 4, ~quint64(0));
        QTest::newRow("an unknown kind of text") << record(7, 0, 0);
    }
    void garbageIsNoRecord()
    {
        QFETCH(QByteArray, bytes);
        // Every row must give no batch at all, not a partial or garbled one.
        QVERIFY(PendingLog::decode(bytes).isEmpty());
    }

    // The history passes its texts on from slot to slot: a text the log holds
    // already is referred to, and the next run reads it whole.
    void textPassedOnIsNotWrittenAgain()
    {
        // Texts of 100000 characters each, so that writing one again would add at least that many
        // bytes and show in the size checks.
        const QString a(100000, u'a');
        const QString b(100000, u'b');
        PendingLog log(logPath());
        QVERIFY(log.append({{u"E"_s, u"0"_s, a}}));
        const qint64 afterFirst = log.size();
        QVERIFY(log.append({{u"E"_s, u"0"_s, b}, {u"E"_s, u"1"_s, a}}));
        // Only b is new in the second batch; the growth stays under b's length plus 1000, so a,
        // already in the log, was referred to instead of written again.
        QVERIFY(log.size() - afterFirst < b.size() + 1000);
        QCOMPARE(describe(PendingLog::decode(fileBytes())),
                 describe({{{u"E"_s, u"0"_s, a}}, {{u"E"_s, u"0"_s, b}, {u"E"_s, u"1"_s, a}}}));

        // A text no key holds any more is forgotten, and written again if it comes back.
        QVERIFY(log.append({{u"E"_s, u"1"_s, b}}));
        const qint64 beforeReturn = log.size();
        QVERIFY(log.append({{u"E"_s, u"2"_s, a}}));
        // With E/0 and E/1 both moved to b, no key holds a, so its return costs more than its own
        // length.
        QVERIFY(log.size() - beforeReturn > a.size());
        // After the log is emptied, nothing is referred to.
        log.clear();
        QVERIFY(log.append({{u"E"_s, u"3"_s, b}}));
        // The log grows by more than b's length, so b was written in full rather than referred to.
        QVERIFY(log.size() > b.size());
        QCOMPARE(describe(PendingLog::decode(fileBytes())), describe({{{u"E"_s, u"3"_s, b}}}));
    }

    // A large text the store's file holds is named by the digest it has there.
    void storedTextIsNamedByItsDigest()
    {
        const QString stored(100000, u's');
        // 32 equal bytes; only its use as a name is tested, not that it matches the text.
        const QByteArray digest(32, '\x5a');
        PendingLog log(logPath());
        QVERIFY(log.append({{u"E"_s, u"0"_s, u"new"_s}, {u"E"_s, u"1"_s, stored, digest}}));
        // Under 1000 bytes, although the stored text has 100000 characters: only its digest was
        // written.
        QVERIFY(log.size() < 1000);
        // The form decode gives back for a write named by digest: a null text and the digest.
        PendingLog::Write named{u"E"_s, u"1"_s, QString(), digest};
        QCOMPARE(describe(PendingLog::decode(fileBytes())),
                 describe({{{u"E"_s, u"0"_s, u"new"_s}, named}}));
        // A short text is written out whatever it comes with.
        QVERIFY(log.append({{u"E"_s, u"2"_s, u"short"_s, digest}}));
        // The second append carries the digest too, but "short" comes back as plain text.
        QCOMPARE(describe(PendingLog::decode(fileBytes())),
                 describe({{{u"E"_s, u"0"_s, u"new"_s}, named}, {{u"E"_s, u"2"_s, u"short"_s}}}));
    }

    // The next run hands the texts it read over again: it refers to them, and
    // every record that holds one gives the same string.
    void textsReadBackAreReferredTo()
    {
        const QString a(100000, u'a');
        const QString b(100000, u'b');
        {
            PendingLog log(logPath());
            QVERIFY(log.append({{u"E"_s, u"0"_s, a}}));
            QVERIFY(log.append({{u"E"_s, u"0"_s, b}, {u"E"_s, u"1"_s, a}}));
        }
        PendingLog next(logPath());
        QVERIFY(next.openExisting());
        const QList<Batch> read = next.readBatches();
        QCOMPARE(describe(read),
                 describe({{{u"E"_s, u"0"_s, a}}, {{u"E"_s, u"0"_s, b}, {u"E"_s, u"1"_s, a}}}));
        // The record that referred to a gives back the very string decoded for the earlier record,
        // sharing its characters rather than holding a second copy.
        QCOMPARE(read.at(1).at(1).text.constData(), read.at(0).at(0).text.constData());
        const qint64 before = next.size();
        QVERIFY(next.append(
            {{u"E"_s, u"1"_s, read.at(1).at(0).text}, {u"E"_s, u"2"_s, read.at(1).at(1).text}}));
        // Handing the read strings back costs under 1000 bytes: both are referred to.
        QVERIFY(next.size() - before < 1000);
        // Two full b texts in the decoded log, for E/0 in the second batch and E/1 in the third,
        // show that the record referring to b still reads back whole.
        QCOMPARE(describe(PendingLog::decode(fileBytes())).count(u'b'), 2 * b.size());
    }

    void anotherCopyKeepsNoLog()
    {
        // running holds the log with first appended. other, on the same path, gets false from
        // openExisting and from append, isLockedElsewhere tells why, and the file still holds
        // first alone.
        PendingLog running(logPath());
        QVERIFY(running.append(first));
        PendingLog other(logPath());
        QVERIFY(!other.openExisting());
        QVERIFY(!other.append(second));
        QVERIFY(other.isLockedElsewhere());
        QCOMPARE(describe(PendingLog::decode(fileBytes())), describe({first}));
    }

    void clearedLogStartsAfresh()
    {
        PendingLog log(logPath());
        QVERIFY(log.append(first));
        // clear leaves an empty log behind: isEmpty holds and the size is zero, and the next
        // append starts a new file content.
        log.clear();
        QVERIFY(log.isEmpty());
        QCOMPARE(QFileInfo(logPath()).size(), 0);
        QVERIFY(log.append(second));
        QCOMPARE(describe(PendingLog::decode(fileBytes())), describe({second}));
    }
};

QTEST_GUILESS_MAIN(PendingLogTest)
#include "tst_PendingLog.moc"
