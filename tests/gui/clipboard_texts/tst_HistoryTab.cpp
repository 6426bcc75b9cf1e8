/*
 * Drives a HistoryTab widget over a ClipboardHistory that is fed by a fake clipboard and a fake
 * settings store. The tests check that the tab's named controls mirror the history slots, and that
 * edits and button clicks flow back into the history, the store and the clipboard. Each test gets
 * fresh objects from init, with automatic polling suspended so the test decides when the clipboard
 * is read by calling poll. Text0 and Command0 belong to the current entry; Text1 to Text5 and
 * Command1 to Command5 belong to the older entries.
 */
#include "ClipboardHistory.h"
#include "ExactTextEdit.h"
#include "FakeClipboard.h"
#include "FakeSettingsStore.h"
#include "HistoryTab.h"
#include "PersistedValues.h"

#include <QTest>
#include <QToolButton>

class TestHistoryTab : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FakeSettingsStore> m_store;
    std::unique_ptr<FakeClipboard> m_clipboard;
    std::unique_ptr<ClipboardHistory> m_history;
    std::unique_ptr<HistoryTab> m_tab;

    // Finds a descendant of the tab by object name and stops the whole run with qFatal if it is
    // absent, so callers can use the result without a null check.
    template <typename T> T *child(const QString &name)
    {
        auto *w = m_tab->findChild<T *>(name);
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }

private slots:
    void init()
    {
        m_store = std::make_unique<FakeSettingsStore>();
        m_clipboard = std::make_unique<FakeClipboard>();
        // The history is built from the store and the clipboard, and the tab is built from the
        // history; cleanup tears them down in the reverse order before the next init replaces
        // store and clipboard.
        m_history = std::make_unique<ClipboardHistory>(*m_store, *m_clipboard);
        m_history->suspendPoll(); // the tests poll by hand
        m_tab = std::make_unique<HistoryTab>(*m_history);
        m_tab->resize(345, 300);
        m_tab->show();
        // The tab is visible in every test; hiddenFieldDefersLayout hides it again to show the
        // contrast.
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
    }
    void cleanup()
    {
        // The tab goes before the history it was built from.
        m_tab.reset();
        m_history.reset();
    }

    void controlsAreNamedAndDescribed()
    {
        auto *clear = child<QToolButton>(QStringLiteral("Command0"));
        QCOMPARE(clear->text(), QStringLiteral("Clear"));
        QCOMPARE(clear->toolTip(), QStringLiteral("Clear the current ClipBoard Entry"));
        QCOMPARE(clear->accessibleName(), QStringLiteral("Clear"));
        QCOMPARE(child<ExactTextEdit>(QStringLiteral("Text0"))->accessibleName(),
                 QStringLiteral("Current entry"));
        // Rows 1 to 5 are the older entries; every Insert button starts enabled because no poll
        // has run yet.
        for (int k = 1; k <= 5; ++k) {
            auto *insert = child<QToolButton>(QStringLiteral("Command%1").arg(k));
            QCOMPARE(insert->text(), QStringLiteral("Insert"));
            QCOMPARE(insert->toolTip(), QStringLiteral("Use this text as ClipBoard Entry"));
            QCOMPARE(insert->accessibleDescription(), insert->toolTip());
            QVERIFY(insert->isEnabled()); // before the first poll
            QCOMPARE(child<ExactTextEdit>(QStringLiteral("Text%1").arg(k))->accessibleName(),
                     QStringLiteral("Entry %1").arg(k));
        }
        // Only the presence of a widget named Line2 is checked, not its kind or place.
        QVERIFY(m_tab->findChild<QWidget *>(QStringLiteral("Line2")));
    }

    // Two polls push "one" then "two": the newest text takes slot 0 and the previous one moves to
    // slot 1. After a poll, slot 1 holds text and its Insert is enabled, while the still empty
    // slot 2 has its Insert disabled.
    void pollShowsSlotsAndButtonStates()
    {
        m_clipboard->copyText(QStringLiteral("one"));
        m_history->poll();
        m_clipboard->copyText(QStringLiteral("two"));
        m_history->poll();
        QCOMPARE(child<ExactTextEdit>(QStringLiteral("Text0"))->toPlainText(),
                 QStringLiteral("two"));
        QCOMPARE(child<ExactTextEdit>(QStringLiteral("Text1"))->toPlainText(),
                 QStringLiteral("one"));
        QVERIFY(child<QToolButton>(QStringLiteral("Command1"))->isEnabled());
        QVERIFY(!child<QToolButton>(QStringLiteral("Command2"))->isEnabled());
    }

    void insertAndClearButtons()
    {
        m_clipboard->copyText(QStringLiteral("one"));
        m_history->poll();
        m_clipboard->copyText(QStringLiteral("two"));
        m_history->poll();
        // Insert on slot 1 swaps the two entries: "one" goes to slot 0 and onto the clipboard, and
        // "two" moves down to slot 1.
        QTest::mouseClick(child<QToolButton>(QStringLiteral("Command1")), Qt::LeftButton);
        QCOMPARE(m_history->slot(0), QStringLiteral("one"));
        QCOMPARE(m_history->slot(1), QStringLiteral("two"));
        QCOMPARE(m_clipboard->text, QStringLiteral("one"));
        // Clear empties slot 0, leaves the clipboard without text and blanks the current field.
        QTest::mouseClick(child<QToolButton>(QStringLiteral("Command0")), Qt::LeftButton);
        QVERIFY(m_history->slot(0).isEmpty());
        QVERIFY(!m_clipboard->hasText);
        QCOMPARE(child<ExactTextEdit>(QStringLiteral("Text0"))->toPlainText(), QString());
    }

    // Each keystroke in the current field updates slot 0, the clipboard and the stored Entry0 at
    // once. For example, "hi" followed by Backspace leaves "h" in all three.
    void typingInCurrentEntryKeepsClipboardEqual()
    {
        auto *field = child<ExactTextEdit>(QStringLiteral("Text0"));
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("hi"));
        QCOMPARE(m_history->slot(0), QStringLiteral("hi"));
        QCOMPARE(m_clipboard->text, QStringLiteral("hi"));
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(m_history->slot(0), QStringLiteral("h"));
        QCOMPARE(m_clipboard->text, QStringLiteral("h"));
        QCOMPARE(m_store->get(PersistedValues::entries, QStringLiteral("Entry0")),
                 std::optional<QString>(QStringLiteral("h")));
    }

    // Edits to an older entry reach its slot and the stored Entry3, but the fake clipboard records
    // no call at all.
    void editingOlderEntryStoresWithoutClipboard()
    {
        auto *field = child<ExactTextEdit>(QStringLiteral("Text3"));
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("note"));
        QCOMPARE(m_history->slot(3), QStringLiteral("note"));
        QCOMPARE(m_store->get(PersistedValues::entries, QStringLiteral("Entry3")),
                 std::optional<QString>(QStringLiteral("note")));
        QVERIFY(m_clipboard->calls.isEmpty());
    }

    // Each row puts a text containing a line break or unusual character into slot 2 and expects
    // typing X at the end to add exactly that one character. For example, "a\r\nb\r\nc" must
    // become "a\r\nb\r\ncX", with its CR LF pairs untouched.
    void editingKeepsLineBreaksElsewhere_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("afterTypingX");
        QTest::newRow("CRLF") << QStringLiteral("a\r\nb\r\nc") << QStringLiteral("a\r\nb\r\ncX");
        QTest::newRow("lone CR") << QStringLiteral("a\rb") << QStringLiteral("a\rbX");
        QTest::newRow("paragraph separator")
            << QStringLiteral("a\u2029b") << QStringLiteral("a\u2029bX");
        QTest::newRow("no-break space")
            << QStringLiteral("a\u00A0b") << QStringLiteral("a\u00A0bX");
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b")
                             << QStringLiteral("a") + QChar(0) + QStringLiteral("bX");
    }
    void editingKeepsLineBreaksElsewhere()
    {
        QFETCH(QString, text);
        QFETCH(QString, afterTypingX);
        // The text is set through the history after the tab exists, so the field is filled from
        // the model rather than by typing.
        m_history->setSlot(2, text);
        auto *field = child<ExactTextEdit>(QStringLiteral("Text2"));
        field->setFocus();
        // Moving to the end makes X land after the last character and leaves the rest unchanged.
        field->moveCursor(QTextCursor::End);
        QTest::keyClicks(field, QStringLiteral("X"));
        QCOMPARE(m_history->slot(2), afterTypingX);
    }

    // Return at position 1 of "ab\r\ncd" inserts a bare \n, giving "a\nb\r\ncd" while the existing
    // CR LF stays. Backspace then removes only that break.
    void enterInsertsNewLineInMiddle()
    {
        m_history->setSlot(4, QStringLiteral("ab\r\ncd"));
        auto *field = child<ExactTextEdit>(QStringLiteral("Text4"));
        field->setFocus();
        QTextCursor cursor = field->textCursor();
        cursor.setPosition(1);
        field->setTextCursor(cursor);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(m_history->slot(4), QStringLiteral("a\nb\r\ncd"));
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(m_history->slot(4), QStringLiteral("ab\r\ncd"));
    }

    // A text of 1024 * 1024 characters is shown as a read-only preview of under 10000 characters,
    // while exactText and slot 0 still hold the whole string.
    void largeTextIsPreviewedButKeptWhole()
    {
        const QString big(1024 * 1024, u'x');
        m_clipboard->copyText(big);
        m_history->poll();
        auto *field = child<ExactTextEdit>(QStringLiteral("Text0"));
        QVERIFY(field->isPreview());
        QVERIFY(field->isReadOnly());
        QVERIFY(field->toPlainText().size() < 10000);
        QCOMPARE(field->exactText(), big);
        QCOMPARE(m_history->slot(0), big);
        // Back to a small text, the field is editable again.
        m_clipboard->copyText(QStringLiteral("small"));
        m_history->poll();
        QVERIFY(!field->isPreview());
        QVERIFY(!field->isReadOnly());
        QCOMPARE(field->toPlainText(), QStringLiteral("small"));
    }

    // With the tab hidden, a poll leaves Text0 empty; the text appears only once the tab is shown
    // again.
    void hiddenFieldDefersLayout()
    {
        m_tab->hide();
        m_clipboard->copyText(QStringLiteral("while hidden"));
        m_history->poll();
        auto *field = child<ExactTextEdit>(QStringLiteral("Text0"));
        QCOMPARE(field->toPlainText(), QString());
        m_tab->show();
        QCOMPARE(field->toPlainText(), QStringLiteral("while hidden"));
    }
};

QTEST_MAIN(TestHistoryTab)
#include "tst_HistoryTab.moc"
