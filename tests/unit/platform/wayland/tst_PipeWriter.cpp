#include "PipeWriter.h"

#include <QPointer>
#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// The pipes of pastes: the writer never blocks the event loop, serves a slow
// reader in full, and gives up on one that ends or stops reading.
class TestPipeWriter : public QObject
{
    Q_OBJECT

    int m_fds[2] = {-1, -1};

    static QByteArray payload(qsizetype size)
    {
        QByteArray bytes;
        bytes.reserve(size);
        for (qsizetype i = 0; bytes.size() < size; ++i)
            bytes += QByteArray::number(i) + ' ';
        bytes.truncate(size);
        return bytes;
    }

    // What the read end holds now; eof once the writer has closed its end.
    QByteArray drain(bool *eof)
    {
        QByteArray got;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(m_fds[0], buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, n);
                continue;
            }
            *eof = n == 0;
            return got;
        }
    }

private slots:
    void init()
    {
        QVERIFY(::pipe2(m_fds, O_CLOEXEC) == 0);
        ::fcntl(m_fds[0], F_SETFL, O_NONBLOCK);
    }

    void cleanup()
    {
        if (m_fds[0] >= 0)
            ::close(m_fds[0]);
        m_fds[0] = m_fds[1] = -1;
    }

    void writesEverythingThenCloses_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("empty") << qsizetype(0);
        QTest::newRow("small") << qsizetype(5);
        QTest::newRow("many pipe buffers") << qsizetype(8 * 1024 * 1024);
    }

    void writesEverythingThenCloses()
    {
        QFETCH(qsizetype, size);
        const QByteArray bytes = payload(size);
        // Returns at once, whatever the size: the rest follows as the reader reads.
        QPointer<PipeWriter> writer = new PipeWriter(m_fds[1], bytes);
        QByteArray got;
        bool eof = false;
        QTRY_VERIFY_WITH_TIMEOUT((got += drain(&eof), eof), 20000);
        QCOMPARE(got.size(), bytes.size());
        QVERIFY(got == bytes);
        QTRY_VERIFY(writer.isNull());
    }

    void readerThatEndsEarly()
    {
        QPointer<PipeWriter> writer = new PipeWriter(m_fds[1], payload(4 * 1024 * 1024));
        bool eof = false;
        QVERIFY(!drain(&eof).isEmpty());
        ::close(m_fds[0]);
        m_fds[0] = -1;
        // The program lives on, and the writer gives up.
        QTRY_VERIFY(writer.isNull());
    }

    void readerThatStopsReading()
    {
        QPointer<PipeWriter> writer = new PipeWriter(m_fds[1], payload(4 * 1024 * 1024));
        QTRY_VERIFY_WITH_TIMEOUT(writer.isNull(), PipeWriter::timeoutMs * 5);
        bool eof = false;
        const QByteArray got = drain(&eof);
        QVERIFY(eof);
        QVERIFY(got.size() < 4 * 1024 * 1024);
    }
};

QTEST_GUILESS_MAIN(TestPipeWriter)
#include "tst_PipeWriter.moc"
