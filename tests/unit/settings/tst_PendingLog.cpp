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

QString describe(const QList<Batch> &batches)
{
    QStringList parts;
    for (const Batch &batch : batches) {
        QStringList writes;
        for (const PendingLog::Write &write : batch)
            writes.append(write.section + u'/' + write.key + u'=' + write.text);
        parts.append(u'[' + writes.join(u", "_s) + u']');
    }
    return parts.join(u' ');
}

const Batch first{{u"Entries"_s, u"Entry0"_s, u"caf\u00e9\r\n\U0001F600"_s},
                  {u"Entries"_s, u"Entry1"_s, QString()}};
const Batch second{{u"PermEntries"_s, u"PermEntry2"_s, QString(300, u'x')}};

} // namespace

class PendingLogTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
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
        QCOMPARE(QFileInfo(logPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
        PendingLog next(logPath());
        QVERIFY(next.openExisting());
        QCOMPARE(describe(next.readBatches()), describe({first, second}));
        // What the next run appends follows what it found.
        QVERIFY(next.append(second));
        QCOMPARE(describe(next.readBatches()), describe({first, second, second}));
    }

    void noLogLeftMeansNothingToRead()
    {
        PendingLog log(logPath());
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
        const qsizetype firstSize = fileBytes().size();
        QVERIFY(log.append(second));
        const QByteArray bytes = fileBytes();
        for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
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
        // A record claiming a text longer than the file holds.
        QByteArray huge("QPL1");
        const quint32 one = 1;
        huge.append(reinterpret_cast<const char *>(&one), sizeof one);
        const quint64 length = ~quint64(0);
        huge.append(reinterpret_cast<const char *>(&length), sizeof length);
        huge.append("abc");
        QTest::newRow("a length beyond the end") << huge;
    }
    void garbageIsNoRecord()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(PendingLog::decode(bytes).isEmpty());
    }

    void anotherCopyKeepsNoLog()
    {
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
        log.clear();
        QVERIFY(log.isEmpty());
        QCOMPARE(QFileInfo(logPath()).size(), 0);
        QVERIFY(log.append(second));
        QCOMPARE(describe(PendingLog::decode(fileBytes())), describe({second}));
    }
};

QTEST_GUILESS_MAIN(PendingLogTest)
#include "tst_PendingLog.moc"
