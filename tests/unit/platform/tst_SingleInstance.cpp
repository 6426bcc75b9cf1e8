/*
 * Checks SingleInstance, where the first process for a display holds a lock file at socketPath()
 * plus ".lock" and listens on a Unix socket. Later processes for the same display hand their
 * request over through that socket. A first instance calls claim(), which gives Role::First or
 * Role::Other, and then listen(). A later one calls send(), which blocks until it is answered or
 * its timeout expires, so the tests run send() on a std::thread while the main thread spins the
 * event loop through QTRY_ macros. Raw sockets act as arbitrary peers for testing line framing,
 * timeouts, and stale sockets and locks.
 */
#include "SingleInstance.h"

#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A peer as any program could be one: a raw socket, connected or just bound.
int rawSocketAt(const QString &path, bool connectToIt)
{
    // The socket is non-blocking so that connect and recv never stall the test's event loop.
    // CLOEXEC keeps the descriptor out of child processes such as the one started below.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The zero-initialised address supplies the terminating NUL after the copied bytes.
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const auto *raw = reinterpret_cast<const sockaddr *>(&address);
    // Binding without listening leaves a socket file on which every connect is refused, which is
    // what a killed instance leaves behind.
    if (fd < 0 ||
        (connectToIt ? ::connect(fd, raw, sizeof address) : ::bind(fd, raw, sizeof address)) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Collects what the instance answers; true once it has closed the connection.
bool closedByInstance(int fd, QByteArray *answer)
{
    char chunk[256];
    for (;;) {
        // Drains whatever is available without blocking. EAGAIN, EWOULDBLOCK and EINTR return
        // false so that QTRY_VERIFY calls again; end of stream (0) or any other error, such as a
        // reset, returns true.
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0)
            answer->append(chunk, n);
        else
            return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    // Names that differ only in screen number (':0' and ':0.0') share one socket, while another
    // display, host or Wayland socket gets its own. The last row requires that path characters in
    // a name neither collide with a name made of underscores nor lead out of the directory.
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

        // The name differs from first only by screen, so it maps to the same socket and claim()
        // gives Other.
        SingleInstance later(dir.path(), u":5.0"_s);
        QCOMPARE(later.claim(), SingleInstance::Role::Other);
        // The sender waits for the answer, so it runs beside this event loop.
        bool answered = false;
        // answered is written by the thread and read only after join(), which orders the two
        // accesses.
        std::thread sender([&] { answered = later.send("exit"); });
        // Spinning the event loop here lets first accept and read the request while the sender
        // blocks waiting for its answer.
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
        // Nothing ever listens for first, so send must give false within its 300 ms instead of
        // reporting success.
        QVERIFY(!later.send("show", 300));
    }

    void lockOfAKilledInstanceIsTakenOver()
    {
        QTemporaryDir dir;
        // Running a short-lived process to its end yields a PID whose process has already ended.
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
            // A real QLockFile is locked only to capture the layout it writes. Leaving the scope
            // unlocks and removes it, and the file is then rewritten with the ended PID as its
            // first line.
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
        // The lock names a process that has ended, so next must treat it as stale and take it
        // over.
        QCOMPARE(next.claim(), SingleInstance::Role::First);
        QVERIFY(next.listen());
    }

    // What a stale socket path can hold after a kill: the socket the killed
    // instance bound, or anything else under its name.
    void staleSocketIsReplaced_data()
    {
        QTest::addColumn<bool>("deadSocket");
        QTest::newRow("socket nobody listens on") << true;
        QTest::newRow("plain file") << false;
    }
    void staleSocketIsReplaced()
    {
        QFETCH(bool, deadSocket);
        QTemporaryDir dir;
        SingleInstance first(dir.path(), u":8"_s);
        QCOMPARE(first.claim(), SingleInstance::Role::First);
        if (deadSocket) {
            const int bound = rawSocketAt(first.socketPath(), false);
            QVERIFY(bound >= 0);
            ::close(bound); // the file stays; connecting to it is refused
        } else {
            QFile stale(first.socketPath());
            QVERIFY(stale.open(QIODevice::WriteOnly));
        }
        QVERIFY(first.listen());
        // The new socket must give group and others neither read nor write permission.
        QVERIFY((QFileInfo(first.socketPath()).permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)) ==
                0);
        QSignalSpy requests(&first, &SingleInstance::requested);
        SingleInstance later(dir.path(), u":8"_s);
        bool answered = false;
        // later never calls claim(); send works without it.
        std::thread sender([&] { answered = later.send("show"); });
        QTRY_COMPARE(requests.size(), 1);
        sender.join();
        QVERIFY(answered);
    }

    // A request arrives as lines of any length, at once or in pieces; only a
    // complete line no longer than any request is taken and answered.
    void requestLines_data()
    {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<bool>("peerStops");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QByteArray>("request");
        // A request of maxRequestBytes is the longest one accepted, so a single extra byte before
        // the line end gets the request refused.
        const QByteArray longest(SingleInstance::maxRequestBytes, 'x');
        QTest::newRow("whole") << QByteArrayList{"exit\n"} << false << true << QByteArray("exit");
        QTest::newRow("in pieces")
            << QByteArrayList{"sh", "o", "w\n"} << false << true << QByteArray("show");
        QTest::newRow("line end in its own piece")
            << QByteArrayList{"run", "\n"} << false << true << QByteArray("run");
        QTest::newRow("longest taken")
            << QByteArrayList{longest + '\n'} << false << true << longest;
        QTest::newRow("one byte too long")
            << QByteArrayList{longest + "y\n"} << false << false << QByteArray();
        // Two full-length pieces go over the limit before any line end arrives, so the request is
        // dropped even though a line end comes later.
        QTest::newRow("long, line end later")
            << QByteArrayList{longest, longest, "\n"} << false << false << QByteArray();
        QTest::newRow("long without line end")
            << QByteArrayList{QByteArray(1000, 'z')} << false << false << QByteArray();
        QTest::newRow("ends before its line end")
            << QByteArrayList{"show"} << true << false << QByteArray();
    }
    void requestLines()
    {
        QFETCH(QByteArrayList, pieces);
        QFETCH(bool, peerStops);
        QFETCH(bool, taken);
        QFETCH(QByteArray, request);
        QTemporaryDir dir;
        SingleInstance first(dir.path(), u":9"_s);
        QCOMPARE(first.claim(), SingleInstance::Role::First);
        QVERIFY(first.listen());
        QSignalSpy requests(&first, &SingleInstance::requested);

        // A raw connected peer puts the exact bytes, and how they are split, under the test's
        // control.
        const int peer = rawSocketAt(first.socketPath(), true);
        QVERIFY(peer >= 0);
        QTRY_COMPARE(first.pendingConnections(), 1);
        for (const QByteArray &piece : pieces) {
            const ssize_t sent =
                ::send(peer, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL);
            // After refusing an over-long line, the instance may close the connection, so a later
            // send can fail; MSG_NOSIGNAL turns SIGPIPE into an error. Such a failure is allowed
            // only for rows that are not taken.
            if (sent < 0) {
                QVERIFY2(!taken, std::strerror(errno)); // refused before the rest came
                break;
            }
            QCOMPARE(sent, ssize_t(piece.size()));
            // Lets the instance read this piece before the next one comes.
            QTest::qWait(0);
        }
        // This half-close lets the instance see end of input while the peer can still read a
        // reply.
        if (peerStops)
            ::shutdown(peer, SHUT_WR);
        QByteArray answer;
        QTRY_VERIFY(closedByInstance(peer, &answer));
        ::close(peer);
        // A request that is taken is answered "ok\n"; a refused one gets nothing before the close.
        QCOMPARE(answer, taken ? QByteArray("ok\n") : QByteArray());
        QCOMPARE(requests.size(), taken ? 1 : 0);
        if (taken)
            QCOMPARE(requests.at(0).at(0).toByteArray(), request);
        QCOMPARE(first.pendingConnections(), 0);
    }

    void silentPeerHoldsUpNobody()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path(), u":10"_s);
        QCOMPARE(first.claim(), SingleInstance::Role::First);
        // The timeout is short so that the silent connection is dropped well within QTRY's default
        // wait.
        first.setRequestTimeout(std::chrono::milliseconds(400));
        QVERIFY(first.listen());
        QSignalSpy requests(&first, &SingleInstance::requested);

        // This peer connects and never writes. The later request must still be served while it is
        // pending.
        const int silent = rawSocketAt(first.socketPath(), true);
        QVERIFY(silent >= 0);
        QTRY_COMPARE(first.pendingConnections(), 1);
        SingleInstance later(dir.path(), u":10"_s);
        std::atomic<bool> answered = false;
        std::thread sender([&] { answered = later.send("show"); });
        QTRY_COMPARE(requests.size(), 1);
        sender.join();
        QVERIFY(answered);
        // The silent one is let go once its time is up, unanswered.
        QByteArray answer;
        QTRY_VERIFY(closedByInstance(silent, &answer));
        ::close(silent);
        QCOMPARE(answer, QByteArray());
        QCOMPARE(first.pendingConnections(), 0);
        QCOMPARE(requests.size(), 1);
    }

    void requestWhileTheFirstIsStarting()
    {
        // The first holds the lock and has not listened yet; a killed one's
        // socket is still there and refuses.
        QTemporaryDir dir;
        SingleInstance first(dir.path(), u":11"_s);
        QCOMPARE(first.claim(), SingleInstance::Role::First);
        // This leaves a bound but non-listening socket at the path, so connects are refused until
        // listen() replaces it.
        const int bound = rawSocketAt(first.socketPath(), false);
        QVERIFY(bound >= 0);
        ::close(bound);
        QSignalSpy requests(&first, &SingleInstance::requested);

        SingleInstance later(dir.path(), u":11"_s);
        QCOMPARE(later.claim(), SingleInstance::Role::Other);
        // These are atomic because the main thread polls refusedOnce while the sender thread
        // writes it.
        std::atomic<bool> refusedOnce = false;
        std::atomic<bool> answered = false;
        std::thread sender([&] {
            // Nobody listens yet: it is refused in the short time given.
            refusedOnce = !later.send("show", 120);
            // The default timeout has to outlast the wait for listen() below, so send keeps trying
            // while it is refused.
            answered = later.send("show");
        });
        QTRY_VERIFY(refusedOnce);
        // Listening starts only after the short send has failed, so the second send begins against
        // a refusing socket.
        QVERIFY(first.listen());
        QTRY_COMPARE(requests.size(), 1);
        sender.join();
        QVERIFY(answered);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
