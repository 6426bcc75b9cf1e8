#include "Application.h"
#include "ClipboardHistory.h"
#include "FakeClipboard.h"
#include "FakeSettingsStore.h"
#include "MainWindow.h"
#include "MainWindowView.h"
#include "PersistedValues.h"
#include "TrayIcon.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTest>

// The whole program on fakes of the store and the clipboard.
class TestMainWindowView : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FakeSettingsStore> m_store;
    std::unique_ptr<FakeClipboard> m_clipboard;
    std::unique_ptr<Application> m_app;

    MainWindowView &view() { return m_app->mainWindowView(); }

private slots:
    void init()
    {
        m_store = std::make_unique<FakeSettingsStore>();
        m_clipboard = std::make_unique<FakeClipboard>();
        m_store->put(PersistedValues::entries, QStringLiteral("Entry0"), QStringLiteral("stored"));
        m_app = std::make_unique<Application>(*m_store, *m_clipboard);
        // The offscreen platform has no tray; this one pretends to.
        m_app->trayIcon().setAvailabilityCheck([] { return true; });
        m_app->start();
    }
    void cleanup() { m_app.reset(); }

    void startsHiddenWithStoredEntry()
    {
        QVERIFY(!view().isVisible());
        QCOMPARE(m_app->history().slot(0), QStringLiteral("stored"));
        QVERIFY(m_clipboard->calls.filter(QStringLiteral("write:")).isEmpty());
    }

    void windowLayout()
    {
        QCOMPARE(view().objectName(), QStringLiteral("frmTray"));
        QCOMPARE(view().windowTitle(), QStringLiteral("Quillet"));
        QCOMPARE(view().size(), QSize(361, 434));
        QCOMPARE(view().minimumSize(), view().maximumSize());
        const Qt::WindowFlags flags = view().windowFlags();
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        auto *tabs = view().findChild<QTabWidget *>(QStringLiteral("SSTab1"));
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 4);
        const QStringList captions = {QStringLiteral("Quillet"), QStringLiteral("Quilnote"),
                                      QStringLiteral("Quilsum"), QStringLiteral("Quiltick")};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(tabs->tabText(i), captions.at(i));
            QVERIFY(!tabs->tabIcon(i).isNull());
        }
        QCOMPARE(tabs->currentIndex(), 0);
        auto *minimize = view().findChild<QPushButton *>(QStringLiteral("Command6"));
        QVERIFY(minimize);
        QCOMPARE(minimize->text(), QStringLiteral("Minimize"));
        QCOMPARE(minimize->toolTip(), QStringLiteral("Minimize Quillet"));
    }

    void minimizeButtonAndEscapeHide_data()
    {
        QTest::addColumn<bool>("useEscape");
        QTest::newRow("button") << false;
        QTest::newRow("Esc") << true;
    }
    void minimizeButtonAndEscapeHide()
    {
        QFETCH(bool, useEscape);
        MainWindow &model = m_app->mainWindow();
        model.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&view()));
        QVERIFY(model.savePositionEnabled());
        auto *tabs = view().findChild<QTabWidget *>(QStringLiteral("SSTab1"));
        tabs->setCurrentIndex(2);
        if (useEscape) {
            view().activateWindow();
            QTest::keyClick(tabs->currentWidget(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(view().findChild<QPushButton *>(QStringLiteral("Command6")),
                              Qt::LeftButton);
        }
        QTRY_VERIFY(!view().isVisible());
        QVERIFY(!model.isVisible());
        QVERIFY(!model.savePositionEnabled());
        // Showing again keeps the current tab.
        model.showWindow();
        QVERIFY(view().isVisible());
        QCOMPARE(tabs->currentIndex(), 2);
    }

    void withoutTrayTheWindowShowsUntilTheIconIsThere()
    {
        m_app.reset();
        bool trayThere = false;
        m_app = std::make_unique<Application>(*m_store, *m_clipboard);
        m_app->trayIcon().setAvailabilityCheck([&trayThere] { return trayThere; });
        m_app->trayIcon().setRetryPolicy(std::chrono::milliseconds(20), 100);
        m_app->start();
        QVERIFY(view().isVisible());
        QVERIFY(!view().isMinimized());
        // Minimize then minimises; nothing hides the window out of reach.
        QTest::mouseClick(view().findChild<QPushButton *>(QStringLiteral("Command6")),
                          Qt::LeftButton);
        QVERIFY(view().isVisible());
        QVERIFY(view().isMinimized());
        trayThere = true;
        QTRY_VERIFY(m_app->mainWindow().trayPresent());
        m_app->mainWindow().showWindow();
        QTest::mouseClick(view().findChild<QPushButton *>(QStringLiteral("Command6")),
                          Qt::LeftButton);
        QTRY_VERIFY(!view().isVisible());
    }
};

QTEST_MAIN(TestMainWindowView)
#include "tst_MainWindowView.moc"
