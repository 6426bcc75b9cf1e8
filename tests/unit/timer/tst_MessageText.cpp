/*
 * Unit tests for MessageText, which holds the alarm message, writes it to
 * MessageEntries/MessageEntry whenever it changes, and copies it to and from a clipboard. Each
 * test builds a new store, clipboard and poll switch and passes them by reference to MessageText.
 * The poll switch records into the clipboard's own call list, so clipboard operations and poll
 * suspend and rearm appear in one ordered list. storedTexts picks the message writes out of the
 * store's write log in order.
 */
#include "FakeClipboard.h"
#include "FakePollSwitch.h"
#include "FakeSettingsStore.h"
#include "MessageText.h"
#include "PersistedValues.h"

#include <QTest>
#include <memory>

class TestMessageText : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FakeSettingsStore> m_store;
    std::unique_ptr<FakeClipboard> m_clipboard;
    std::unique_ptr<FakePollSwitch> m_pollSwitch;
    std::unique_ptr<MessageText> m_message;

    QStringList storedTexts() const
    {
        QStringList out;
        // Keeps only writes to the message key, in the order they were made.
        for (const auto &write : m_store->writes) {
            if (write.section == QLatin1String("MessageEntries") &&
                write.key == QLatin1String("MessageEntry"))
                out.append(write.text);
        }
        return out;
    }

private slots:
    void init()
    {
        m_store = std::make_unique<FakeSettingsStore>();
        m_clipboard = std::make_unique<FakeClipboard>();
        // Given the clipboard's call list, so its suspend and rearm land among the clipboard
        // calls.
        m_pollSwitch = std::make_unique<FakePollSwitch>(&m_clipboard->calls);
        m_message = std::make_unique<MessageText>(*m_store, *m_clipboard, *m_pollSwitch);
    }
    void cleanup()
    {
        // Destroyed in reverse order of construction, with the message first, since it was built
        // on the other three.
        m_message.reset();
        m_pollSwitch.reset();
        m_clipboard.reset();
        m_store.reset();
    }

    void startsEmptyWithoutWriting()
    {
        QVERIFY(m_message->text().isEmpty());
        // A new MessageText writes nothing until its text changes.
        QVERIFY(m_store->writes.isEmpty());
    }

    void loadWritesTheTextBack()
    {
        // A CR LF and a U+2028 line separator must come through both the load and the write
        // unchanged.
        const QString stored = QStringLiteral("Tea is ready\r\nsecond line\u2028third");
        m_message->loadMessage(stored);
        QCOMPARE(m_message->text().text(), stored);
        // Loading writes the text back exactly once.
        QCOMPARE(storedTexts(), QStringList{stored});
        QCOMPARE(m_store->writtenKeys(),
                 QStringList{QStringLiteral("MessageEntries/MessageEntry")});
    }

    void loadEmptyWritesNothing()
    {
        // Loading an empty text into the empty message writes nothing.
        m_message->loadMessage(QString());
        QVERIFY(m_store->writes.isEmpty());
    }

    void writesOnEveryChange()
    {
        // Typing "Tea", a backspace and an edit that changes nothing.
        for (const char *text : {"T", "Te", "Tea", "Te", "Te"})
            m_message->text().set(QString::fromLatin1(text));
        // The second "Te" changes nothing and is not written, so five edits give four writes.
        QCOMPARE(storedTexts(), (QStringList{QStringLiteral("T"), QStringLiteral("Te"),
                                             QStringLiteral("Tea"), QStringLiteral("Te")}));
        QCOMPARE(m_store->get(PersistedValues::messageEntries, PersistedValues::messageEntry),
                 QStringLiteral("Te"));
    }

    void failedWriteIsIgnored()
    {
        m_message->text().set(QStringLiteral("old"));
        m_store->failAllWrites = true;
        m_message->text().set(QStringLiteral("new"));
        // A failed write does not stop the text from changing.
        QCOMPARE(m_message->text().text(), QStringLiteral("new"));
        QCOMPARE(m_store->get(PersistedValues::messageEntries, PersistedValues::messageEntry),
                 QStringLiteral("old"));
        // The next change stores the whole text.
        m_store->failAllWrites = false;
        // The write after a failure carries the whole current text.
        m_message->text().set(QStringLiteral("newer"));
        QCOMPARE(m_store->get(PersistedValues::messageEntries, PersistedValues::messageEntry),
                 QStringLiteral("newer"));
    }

    void clearStoresTheEmptyText()
    {
        m_message->text().set(QStringLiteral("Tea"));
        m_message->clearMessage();
        QVERIFY(m_message->text().isEmpty());
        // Clearing writes an empty text, so the key is present but empty rather than absent.
        QCOMPARE(m_store->get(PersistedValues::messageEntries, PersistedValues::messageEntry),
                 QString(QLatin1String("")));
        // One write is for "Tea" and one is for the cleared text.
        QCOMPARE(storedTexts().size(), 2);
    }

    void pasteMessage_data()
    {
        QTest::addColumn<QString>("clipboard"); // "<failed>", "<no text>" or a text
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("stored");
        QTest::newRow("text") << "from the clipboard"
                              << "from the clipboard" << true;
        QTest::newRow("lines") << "a\nb\r\nc\r"
                               << "a\nb\r\nc\r" << true;
        // Pasting an empty text still changes "old", so it is written.
        QTest::newRow("the empty text") << ""
                                        << "" << true;
        // The same text changes nothing, so nothing is written.
        QTest::newRow("the same text") << "old"
                                       << "old" << false;
        QTest::newRow("no text") << "<no text>"
                                 << "old" << false;
        // Neither a picture nor a failed read touches the text or the store.
        QTest::newRow("failed read") << "<failed>"
                                     << "old" << false;
    }
    void pasteMessage()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, expected);
        QFETCH(bool, stored);
        // Each row starts from "old", with the load's own write cleared.
        m_message->loadMessage(QStringLiteral("old"));
        m_store->writes.clear();
        if (clipboard == QLatin1String("<failed>"))
            m_clipboard->failRead = true;
        else if (clipboard == QLatin1String("<no text>"))
            m_clipboard->copyPicture();
        else
            m_clipboard->copyText(clipboard);
        m_message->pasteMessage();
        QCOMPARE(m_message->text().text(), expected);
        QCOMPARE(storedTexts(), stored ? QStringList{expected} : QStringList{});
        // Reading alone leaves the clipboard alone.
        QCOMPARE(m_clipboard->calls, QStringList{QStringLiteral("read")});
    }

    void copyMessage_data()
    {
        QTest::addColumn<bool>("failClear");
        QTest::addColumn<bool>("failWrite");
        QTest::newRow("all well") << false << false;
        QTest::newRow("clear fails") << true << false;
        QTest::newRow("write fails") << false << true;
    }
    void copyMessage()
    {
        QFETCH(bool, failClear);
        QFETCH(bool, failWrite);
        m_message->text().set(QStringLiteral("Tea\r\nnow"));
        m_store->writes.clear();
        m_clipboard->copyText(QStringLiteral("before"));
        m_clipboard->failClear = failClear;
        m_clipboard->failWrite = failWrite;
        m_message->copyMessage();
        // The poll rests while the program writes, whatever the clipboard says.
        QCOMPARE(m_clipboard->calls,
                 (QStringList{QStringLiteral("suspend"), QStringLiteral("clear"),
                              QStringLiteral("write:Tea\r\nnow"), QStringLiteral("rearm")}));
        QVERIFY(m_pollSwitch->armed);
        // The clipboard ends up with the message only when the write succeeds; the write is still
        // attempted after a failed clear.
        if (!failWrite)
            QCOMPARE(m_clipboard->text, QStringLiteral("Tea\r\nnow"));
        QCOMPARE(m_message->text().text(), QStringLiteral("Tea\r\nnow"));
        // Copying out never writes to the store.
        QVERIFY(m_store->writes.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMessageText)
#include "tst_MessageText.moc"
