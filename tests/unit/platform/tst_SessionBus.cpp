/*
 * Checks SessionBus::addressWithoutAutolaunch. Given the current bus address and a runtime
 * directory, it returns an address to use, or an empty array meaning the current one is left
 * alone. Each row creates a real temporary runtime directory and, when asked, an empty bus file
 * inside it.
 */
#include "SessionBus.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSessionBus : public QObject
{
    Q_OBJECT

private slots:
    // Any address that is already set, even autolaunch:, is kept. Otherwise an existing bus file
    // gives a unix:path address, and a missing file or directory gives disabled:.
    void address_data()
    {
        QTest::addColumn<QByteArray>("current");
        QTest::addColumn<QString>("runtimeSubdir"); // under a temporary directory
        QTest::addColumn<bool>("busThere");
        QTest::addColumn<QByteArray>("expected"); // %1 stands for the runtime directory

        QTest::newRow("set by the session") << QByteArray("unix:path=/run/user/1000/bus")
                                            << QStringLiteral("run") << true << QByteArray();
        QTest::newRow("explicit autolaunch is the user's choice")
            << QByteArray("autolaunch:") << QStringLiteral("run") << false << QByteArray();
        QTest::newRow("per-user bus")
            << QByteArray() << QStringLiteral("run") << true << QByteArray("unix:path=%1/bus");
        QTest::newRow("path escaped") << QByteArray() << QStringLiteral("my run;=,dir") << true
                                      << QByteArray("unix:path=%1/bus");
        QTest::newRow("no bus") << QByteArray() << QStringLiteral("run") << false
                                << QByteArray("disabled:");
        QTest::newRow("no runtime directory")
            << QByteArray() << QString() << false << QByteArray("disabled:");
    }
    void address()
    {
        QFETCH(QByteArray, current);
        QFETCH(QString, runtimeSubdir);
        QFETCH(bool, busThere);
        QFETCH(QByteArray, expected);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString runtimeDir;
        // An empty subdirectory leaves runtimeDir empty, which is the case with no runtime
        // directory.
        if (!runtimeSubdir.isEmpty()) {
            runtimeDir = dir.filePath(runtimeSubdir);
            QVERIFY(QDir().mkpath(runtimeDir));
        }
        if (busThere) {
            QFile bus(runtimeDir + QStringLiteral("/bus"));
            QVERIFY(bus.open(QIODevice::WriteOnly));
        }
        // The path is escaped the way the address needs it, e.g. '/tmp/x/my run;=,dir' becomes
        // '/tmp/x/my%20run%3b%3d%2cdir'. For rows that expect an empty result, the replace changes
        // nothing.
        const QByteArray escapedDir = QByteArray(QFile::encodeName(runtimeDir))
                                          .replace(' ', "%20")
                                          .replace(';', "%3b")
                                          .replace('=', "%3d")
                                          .replace(',', "%2c");
        QCOMPARE(SessionBus::addressWithoutAutolaunch(current, runtimeDir),
                 QByteArray(expected).replace("%1", escapedDir));
    }
};

QTEST_GUILESS_MAIN(TestSessionBus)
#include "tst_SessionBus.moc"
