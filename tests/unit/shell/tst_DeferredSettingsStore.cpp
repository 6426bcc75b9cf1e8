/*
 * Tests that DeferredSettingsStore waits to open the real settings store until the first read or
 * write, and then passes every call and reload through to it. The opener creates a
 * FakeSettingsStore filled from m_stored, logs open and keeps a raw pointer, so a test can make
 * keys fail or trigger a reload. The last test runs MainWindow start-up with logging steps to
 * check that the tray icon comes before the open and that history and permanent entries load in a
 * fixed order.
 */
#include "DeferredSettingsStore.h"
#include "FakeSettingsStore.h"
#include "MainWindow.h"
#include "PersistedValues.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestDeferredSettingsStore : public QObject
{
    Q_OBJECT
private:
    QStringList m_log;
    FakeSettingsStore *m_real = nullptr; // owned by the store under test once opened
    QHash<QString, QString> m_stored;    // what the real store holds when it opens

    DeferredSettingsStore::Opener opener()
    {
        // Each call of the returned function makes a new fake, so a second open would show up as a
        // second open entry in the log.
        return [this] {
            m_log << u"open"_s;
            auto real = std::make_unique<FakeSettingsStore>();
            real->values = m_stored;
            m_real = real.get();
            return real;
        };
    }

private slots:
    void init()
    {
        m_log.clear();
        m_real = nullptr;
        // Reset before each test so that a read of Entries/Entry0 always finds kept.
        m_stored = {{u"Entries/Entry0"_s, u"kept"_s}};
    }

    void opensAtItsFirstUseOnly_data()
    {
        QTest::addColumn<QString>("use");
        QTest::addColumn<bool>("opens");
        QTest::newRow("nothing but a reload handler") << u"handler"_s << false;
        QTest::newRow("a read") << u"read"_s << true;
        QTest::newRow("a write") << u"write"_s << true;
        QTest::newRow("writes of a section") << u"writes"_s << true;
    }
    void opensAtItsFirstUseOnly()
    {
        QFETCH(QString, use);
        QFETCH(bool, opens);
        DeferredSettingsStore store(opener());
        QVERIFY(!store.isOpen());
        QVERIFY(m_log.isEmpty());
        // Setting a reload handler alone must not open the store, which the handler row checks.
        store.setReloadHandler([] {});
        if (use == u"read")
            QCOMPARE(store.readValue(u"Entries"_s, u"Entry0"_s, QString()), u"kept"_s);
        else if (use == u"write")
            QVERIFY(store.writeValue(u"Entries"_s, u"Entry1"_s, u"new"_s));
        else if (use == u"writes")
            QVERIFY(
                store.writeValues(u"Entries"_s, {{u"Entry1"_s, u"a"_s}, {u"Entry2"_s, u"b"_s}}));
        QCOMPARE(store.isOpen(), opens);
        // Later uses reach the same store.
        QCOMPARE(store.readValue(u"Entries"_s, u"Entry0"_s, QString()), u"kept"_s);
        // The read after the first use must not open the store again: every row logs exactly one
        // open, including the handler row, where that read is the first use.
        QCOMPARE(m_log, QStringList{u"open"_s});
    }

    void answersAsTheRealStore()
    {
        DeferredSettingsStore store(opener());
        // This read opens the store and sets m_real; the key is absent, so the default none comes
        // back.
        QCOMPARE(store.readValue(u"Intern"_s, u"Left"_s, u"none"_s), u"none"_s);
        m_real->failWrites.insert(u"Intern/Top"_s);
        m_real->failReads.insert(u"Intern/Left"_s);
        QVERIFY(!store.writeValue(u"Intern"_s, u"Top"_s, u"10"_s));
        // One failing key makes the whole writeValues call report failure.
        QVERIFY(!store.writeValues(u"Intern"_s, {{u"Left"_s, u"1"_s}, {u"Top"_s, u"2"_s}}));
        // A failing read returns no value at all, not the given default.
        QCOMPARE(store.readValue(u"Intern"_s, u"Left"_s, QString()), std::nullopt);
        QVERIFY(store.writeValue(u"Entries"_s, u"Entry1"_s, u"new"_s));
        QCOMPARE(m_real->get(u"Entries"_s, u"Entry1"_s), u"new"_s);
        // Only the successful write is recorded; the failed writes leave no written keys.
        QCOMPARE(m_real->writtenKeys(), QStringList{u"Entries/Entry1"_s});
    }

    void reloadOfTheRealStoreReachesItsListener()
    {
        DeferredSettingsStore store(opener());
        int reloads = 0;
        store.setReloadHandler([&] { ++reloads; });
        // This read opens the store, so the handler set before it must reach the real store's
        // reloads.
        QVERIFY(store.readValue(u"Entries"_s, u"Entry0"_s, QString()));
        m_real->reload();
        QCOMPARE(reloads, 1);
    }

    // The icon goes up before the file is opened, and every value start-up
    // loads is loaded all the same, in the same order.
    void startUpOpensItOnceTheIconIsOnItsWay()
    {
        // Entries 0 to 5 are stored, but only PermEntry2, so perm1 and perm3 load as empty text.
        for (int k = 0; k < 6; ++k)
            m_stored.insert(u"Entries/Entry%1"_s.arg(k), u"e%1"_s.arg(k));
        m_stored.insert(u"PermEntries/PermEntry2"_s, u"p2"_s);
        DeferredSettingsStore store(opener());
        MainWindow::Steps s;
        s.addTrayIcon = [this] { m_log << u"addTrayIcon"_s; };
        s.setHistorySlot = [this](int k, const QString &t) {
            m_log << u"slot%1=%2"_s.arg(k).arg(t);
        };
        s.loadPermanentText = [this](int k, const QString &t) {
            m_log << u"perm%1=%2"_s.arg(k).arg(t);
        };
        s.restoreClipboard = [this] { m_log << u"restoreClipboard"_s; };
        MainWindow window(
            store,
            [] {
                return MainWindow::Extents{{19200, 14400}, {5532, 6900}};
            },
            s);
        // Building the window must not open the store.
        QVERIFY(!store.isOpen());
        window.startUp();
        // Slot 0 loads after slots 1 to 5 and the permanent entries, just before the clipboard is
        // restored.
        QCOMPARE(m_log,
                 (QStringList{u"addTrayIcon"_s, u"open"_s, u"slot1=e1"_s, u"slot2=e2"_s,
                              u"slot3=e3"_s, u"slot4=e4"_s, u"slot5=e5"_s, u"perm1="_s,
                              u"perm2=p2"_s, u"perm3="_s, u"slot0=e0"_s, u"restoreClipboard"_s}));
    }
};

QTEST_GUILESS_MAIN(TestDeferredSettingsStore)
#include "tst_DeferredSettingsStore.moc"
