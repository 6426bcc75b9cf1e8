#include "SingleInstance.h"

#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

using namespace Qt::StringLiterals;

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void oneSocketPerDisplay_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        QTest::newRow("screen number") << u":0"_s << u":0.0"_s << true;
        QTest::newRow("other display") << u":0"_s << u":1"_s << false;
        QTest::newRow("other host") << u":0"_s << u"remote:0"_s << false;
        QTest::newRow("wayland") << u"wayland-0"_s << u"wayland-1"_s << false;
        QTest::newRow("no name left") << u"/../x"_s << u"___x"_s << false;
    }
    void oneSocketPerDisplay()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        QTemporaryDir dir;
        const SingleInstance a(dir.path(), first);
        const SingleInstance b(dir.path(), second);
        QCOMPARE(a.socketPath() == b.socketPath(), same);
        // Whatever the display is called, the socket stays in the directory.
        QCOMPARE(QFileInfo(a.socketPath()).absolutePath(), dir.path());
    }

    void laterStartHandsItsRequestOver()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path(), u":5"_s);
        QCOMPARE(first.claim(), SingleInstance::Role::First);
        QVERIFY(first.listen());
        QSignalSpy requests(&first, &SingleInstance::requested);

        SingleInstance later(dir.path(), u":5.0"_s);
        QCOMPARE(later.claim(), SingleInstance::Role::Other);
        // The sender waits for the answer, so it runs beside this event loop.
        bool answered = false;
        std::thread sender([&] { answered = later.send("exit"); });
        QTRY_COMPARE(requests.size(), 1);
        sender.join();
        QVERIFY(answered);
        QCOMPARE(requests.at(0).at(0).toByteArray(), QByteArray("exit"));
    }

    void noAnswerIsNoSuccess()
    {
        // The lock is held but nobody listens: a hung instance.
        QTemporaryDir dir;
        SingleInstance first(dir.path(), u":6"_s);
        QCOMPARE(first.claim(), SingleInstance::Role::First);
        SingleInstance later(dir.path(), u":6"_s);
        QCOMPARE(later.claim(), SingleInstance::Role::Other);
        QVERIFY(!later.send("show", 300));
    }

    void lockOfAKilledInstanceIsTakenOver()
    {
        QTemporaryDir dir;
        QProcess gone;
        gone.start(u"true"_s, {});
        QVERIFY(gone.waitForStarted());
        const qint64 gonePid = gone.processId();
        QVERIFY(gone.waitForFinished());
        const SingleInstance probe(dir.path(), u":7"_s);
        const QString lockPath = probe.socketPath() + u".lock"_s;
        // A lock as an instance writes it, left by a process that has ended.
        QByteArrayList lines;
        {
            QLockFile own(lockPath);
            QVERIFY(own.tryLock(0));
            QFile written(lockPath);
            QVERIFY(written.open(QIODevice::ReadOnly));
            lines = written.readAll().split('\n');
        }
        lines[0] = QByteArray::number(gonePid);
        QFile lock(lockPath);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(lines.join('\n'));
        lock.close();
        QFile staleSocket(probe.socketPath());
        QVERIFY(staleSocket.open(QIODevice::WriteOnly));
        staleSocket.close();

        SingleInstance next(dir.path(), u":7"_s);
        QCOMPARE(next.claim(), SingleInstance::Role::First);
        QVERIFY(next.listen());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
