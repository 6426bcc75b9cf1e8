#include "ClipboardWriter.h"

#include <QTest>

namespace {

// The X server's side of one selection, and Qt's view of its time: Qt stamps
// a request with the last server time it saw, and X ignores a request stamped
// before the selection's last change.
class FakeSelection : public ClipboardWriter::Selection
{
public:
    static constexpr quint32 us = 1;

    bool take(const QString &t) override
    {
        ++takes;
        if (qint32(qtTime - changed) < 0)
            return false;
        setOwner(us, qtTime);
        text = t;
        return true;
    }
    quint32 owner() override { return currentOwner; }
    bool isOurs(quint32 window) override { return window == us; }

    // Another program's window copies, at a server time later than any so far.
    void copy(quint32 window, const QString &t)
    {
        setOwner(window, ++now);
        text = t;
    }
    void ownerEnds()
    {
        currentOwner = 0;
        text.clear();
        unreported.append({0u, changed});
    }

    quint32 now = 100, qtTime = 100, changed = 0, currentOwner = 0;
    QString text;
    int takes = 0;
    QList<std::pair<quint32, quint32>> unreported; // owner, time

private:
    void setOwner(quint32 window, quint32 time)
    {
        currentOwner = window;
        changed = time;
        unreported.append({window, time});
    }
};

} // namespace

class TestClipboardWriter : public QObject
{
    Q_OBJECT
private slots:
    // Steps: "copy W T" (window W copies T), "see" (the event loop reports
    // the changes so far), "write T", "clear", "gone" (the owner ends),
    // "loop" (the event loop runs: Qt's time is current, retries run out).
    void interleavings_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("clipboard");
        const auto s = [](const char *steps) { return QString::fromLatin1(steps).split(u','); };
        QTest::newRow("nothing in the way") << s("write A,loop") << QStringLiteral("A");
        QTest::newRow("copy seen before the write: retried")
            << s("copy 2 B,see,write A,loop") << QStringLiteral("A");
        QTest::newRow("copy not yet seen when decided")
            << s("copy 2 B,write A,loop") << QStringLiteral("B");
        QTest::newRow("copy not yet seen, reported before the retry")
            << s("copy 2 B,write A,see,loop") << QStringLiteral("B");
        QTest::newRow("another copy after the write")
            << s("copy 2 B,see,write A,copy 3 C,loop") << QStringLiteral("C");
        QTest::newRow("another copy after the write, reported")
            << s("copy 2 B,see,write A,copy 3 C,see,loop") << QStringLiteral("C");
        QTest::newRow("the same program copies again after the write")
            << s("copy 2 B,see,write A,copy 2 D,see,loop") << QStringLiteral("D");
        QTest::newRow("the owner ends before the retry")
            << s("copy 2 B,see,write A,gone,see,loop") << QStringLiteral("A");
        QTest::newRow("a clear drops the retry")
            << s("copy 2 B,see,write A,clear,loop") << QStringLiteral("B");
        QTest::newRow("a newer write replaces the pending one")
            << s("copy 2 B,see,write A,write E,loop") << QStringLiteral("E");
        QTest::newRow("a copy seen before a later write")
            << s("write A,copy 2 B,see,write F,loop") << QStringLiteral("F");
    }
    void interleavings()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, clipboard);
        FakeSelection x;
        ClipboardWriter writer(x);
        for (const QString &step : steps) {
            const QStringList w = step.split(u' ');
            if (w[0] == u"copy") {
                x.copy(w[1].toUInt(), w[2]);
            } else if (w[0] == u"see") {
                for (const auto &[owner, time] : std::as_const(x.unreported))
                    writer.ownerChanged(owner, time);
                x.unreported.clear();
            } else if (w[0] == u"write") {
                writer.write(w[1]);
            } else if (w[0] == u"clear") {
                writer.cancel();
            } else if (w[0] == u"gone") {
                x.ownerEnds();
            } else if (w[0] == u"loop") {
                x.qtTime = x.now;
                QTRY_VERIFY(!writer.isRetrying());
            }
        }
        QCOMPARE(x.text, clipboard);
    }

    void givesUpAfterTheLastRetry()
    {
        FakeSelection x;
        x.copy(2, QStringLiteral("B"));
        ClipboardWriter writer(x);
        writer.ownerChanged(2, x.now);
        x.qtTime = 0; // X keeps ignoring the requests
        writer.write(QStringLiteral("A"));
        QTRY_VERIFY(!writer.isRetrying());
        QCOMPARE(x.takes, 1 + ClipboardWriter::maxRetries); // the first attempt and each retry
        QCOMPARE(x.text, QStringLiteral("B"));
    }
};

QTEST_GUILESS_MAIN(TestClipboardWriter)
#include "tst_ClipboardWriter.moc"
