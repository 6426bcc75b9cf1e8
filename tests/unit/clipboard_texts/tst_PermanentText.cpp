/*
 * Tests the permanent text slot against fakes: a settings store that records each write, a
 * clipboard that logs its calls, and a poll switch that logs into the same list. Each test builds
 * a Fixture, then sets, loads, clears or inserts the slot's text. It then checks the state,
 * whether the buttons are enabled, the recorded store writes and the order of clipboard calls.
 * Table rows describe each case as a short script of steps.
 */
#include "FakeClipboard.h"
#include "FakePollSwitch.h"
#include "FakeSettingsStore.h"
#include "PermanentText.h"

#include <QTest>

using namespace Qt::StringLiterals;
using State = PermanentText::State;

class TestPermanentText : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        FakeSettingsStore store;
        FakeClipboard clipboard;
        // The poll switch shares the clipboard's call list, so its suspend and rearm land in one
        // ordered log with clear and write, and a single comparison checks the whole sequence.
        FakePollSwitch poll{&clipboard.calls};
        PermanentText text;

        // The fakes are declared before text, so they are constructed before the references to
        // them are handed to its constructor.
        explicit Fixture(int slot = 1) : text(slot, store, clipboard, poll) {}
        QStringList storedTexts() const
        {
            // Keeps only the written texts, in order, and drops section and key, so table rows can
            // compare the sequence of stored values.
            QStringList out;
            for (const auto &w : store.writes)
                out.append(w.text);
            return out;
        }
    };

private slots:
    void startsFresh()
    {
        Fixture f;
        QCOMPARE(f.text.state(), State::Fresh);
        QVERIFY(f.text.buttonsEnabled());
        QVERIFY(f.text.text().isEmpty());
        QVERIFY(f.store.writes.isEmpty());
    }

    void statesFollowTheText_data()
    {
        QTest::addColumn<QStringList>("steps"); // "set:<t>", "load:<t>", "clear"
        QTest::addColumn<State>("expected");
        QTest::addColumn<QStringList>("stored");

        QTest::newRow("first character")
            << QStringList{u"set:a"_s} << State::Filled << QStringList{u"a"_s};
        QTest::newRow("last character deleted")
            << QStringList{u"set:a"_s, u"set:"_s} << State::Empty << QStringList{u"a"_s, u""_s};
        QTest::newRow("typed again after emptying")
            << QStringList{u"set:a"_s, u"set:"_s, u"set:b"_s} << State::Filled
            << QStringList{u"a"_s, u""_s, u"b"_s};
        QTest::newRow("clear a filled slot") << QStringList{u"set:abc"_s, u"clear"_s}
                                             << State::Empty << QStringList{u"abc"_s, u""_s};
        // Clearing a fresh slot neither writes nor leaves Fresh; only a slot that has held a text
        // becomes Empty.
        QTest::newRow("clear a fresh slot")
            << QStringList{u"clear"_s} << State::Fresh << QStringList{};
        QTest::newRow("clear an empty slot") << QStringList{u"set:a"_s, u"clear"_s, u"clear"_s}
                                             << State::Empty << QStringList{u"a"_s, u""_s};
        // Loading an empty text keeps the slot Fresh with no write, while loading "kept" writes it
        // once and fills the slot.
        QTest::newRow("load an empty text")
            << QStringList{u"load:"_s} << State::Fresh << QStringList{};
        QTest::newRow("load a text")
            << QStringList{u"load:kept"_s} << State::Filled << QStringList{u"kept"_s};
        QTest::newRow("load then clear") << QStringList{u"load:kept"_s, u"clear"_s} << State::Empty
                                         << QStringList{u"kept"_s, u""_s};
        // An unchanged text is not written again: set "a", set "a", load "a" leaves the single
        // write of "a".
        QTest::newRow("same text twice") << QStringList{u"set:a"_s, u"set:a"_s, u"load:a"_s}
                                         << State::Filled << QStringList{u"a"_s};
        QTest::newRow("case counts")
            << QStringList{u"set:a"_s, u"set:A"_s} << State::Filled << QStringList{u"a"_s, u"A"_s};
        QTest::newRow("blank is a text")
            << QStringList{u"set: "_s} << State::Filled << QStringList{u" "_s};
    }
    void statesFollowTheText()
    {
        QFETCH(QStringList, steps);
        QFETCH(State, expected);
        QFETCH(QStringList, stored);

        Fixture f;
        // "set:" is four characters and "load:" five, hence mid(4) and mid(5); any other step
        // counts as a clear.
        for (const QString &step : steps) {
            if (step.startsWith(u"set:"))
                f.text.text().set(step.mid(4));
            else if (step.startsWith(u"load:"))
                f.text.loadPermanentText(step.mid(5));
            else
                f.text.clearPermanentText();
        }
        QCOMPARE(f.text.state(), expected);
        // Buttons stay enabled in Fresh and Filled and are disabled only in Empty.
        QCOMPARE(f.text.buttonsEnabled(), expected != State::Empty);
        QCOMPARE(f.storedTexts(), stored);
        // Setting, loading and clearing never touch the clipboard or the poll switch.
        QVERIFY(f.clipboard.calls.isEmpty());
    }

    void eachChangeWritesItsOwnKey_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("key");
        QTest::newRow("1") << 1 << u"PermEntry1"_s;
        QTest::newRow("2") << 2 << u"PermEntry2"_s;
        QTest::newRow("3") << 3 << u"PermEntry3"_s;
    }
    void eachChangeWritesItsOwnKey()
    {
        QFETCH(int, slot);
        QFETCH(QString, key);

        Fixture f(slot);
        // The text holds a CRLF, a line separator and a NUL, which the _s literal keeps, to show
        // the store gets it verbatim under the slot's own key.
        const QString text = u"line one\r\nline two\u2028three\0four"_s;
        f.text.text().set(text);
        QCOMPARE(f.store.writes.size(), 1);
        QCOMPARE(f.store.writes[0].section, u"PermEntries"_s);
        QCOMPARE(f.store.writes[0].key, key);
        QCOMPARE(f.store.writes[0].text, text);
    }

    void failingWriteStillUpdatesButtons()
    {
        Fixture f(2);
        // While writes fail the stored value stays "earlier", yet the slot's text and state still
        // follow the change.
        f.store.put(u"PermEntries"_s, u"PermEntry2"_s, u"earlier"_s);
        f.store.failAllWrites = true;

        f.text.text().set(u"new"_s);
        QCOMPARE(f.text.text().text(), u"new"_s);
        QCOMPARE(f.text.state(), State::Filled);
        QCOMPARE(f.store.get(u"PermEntries"_s, u"PermEntry2"_s), u"earlier"_s);

        f.text.clearPermanentText();
        QCOMPARE(f.text.state(), State::Empty);
        QVERIFY(!f.text.buttonsEnabled());

        // The next change after the store recovers writes the whole text.
        f.store.failAllWrites = false;
        f.text.text().set(u"whole text"_s);
        QCOMPARE(f.store.get(u"PermEntries"_s, u"PermEntry2"_s), u"whole text"_s);
    }

    void insertWritesTheTextWithThePollSuspended_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("one line") << u"hello"_s;
        QTest::newRow("several lines, every break kept")
            << u"Grüße\r\nzweite\rdritte\nvierte\u2028fünfte\0"_s;
        QTest::newRow("fresh slot writes the empty text") << QString();
    }
    void insertWritesTheTextWithThePollSuspended()
    {
        QFETCH(QString, text);

        Fixture f;
        // The clipboard first holds a picture, so hasText afterwards shows the insert put text
        // there; the null-string row writes an empty text and the slot stays Fresh.
        f.clipboard.copyPicture();
        f.text.loadPermanentText(text);
        // Inserting must neither write to the store nor change the state, so both are captured
        // first.
        const auto writesBefore = f.store.writes.size();
        const State stateBefore = f.text.state();

        f.text.insertPermanentText();

        QCOMPARE(f.clipboard.calls,
                 (QStringList{u"suspend"_s, u"clear"_s, u"write:"_s + text, u"rearm"_s}));
        QVERIFY(f.poll.armed);
        QVERIFY(f.clipboard.hasText);
        QCOMPARE(f.clipboard.text, text);
        QCOMPARE(f.text.text().text(), text);
        QCOMPARE(f.text.state(), stateBefore);
        QCOMPARE(f.store.writes.size(), writesBefore);
    }

    void insertGoesOnPastClipboardFailures_data()
    {
        QTest::addColumn<bool>("failClear");
        QTest::addColumn<bool>("failWrite");
        QTest::addColumn<bool>("holdsText");
        // If the clear fails, the clipboard holds text either way, "before" or the slot text. If
        // only the write fails, the clear has already emptied it. Each row still ends rearmed.
        QTest::newRow("clear fails") << true << false << true;
        QTest::newRow("write fails") << false << true << false;
        QTest::newRow("both fail") << true << true << true;
    }
    void insertGoesOnPastClipboardFailures()
    {
        QFETCH(bool, failClear);
        QFETCH(bool, failWrite);
        QFETCH(bool, holdsText);

        Fixture f;
        f.clipboard.copyText(u"before"_s);
        f.text.text().set(u"slot text"_s);
        f.clipboard.failClear = failClear;
        f.clipboard.failWrite = failWrite;

        f.text.insertPermanentText();

        QCOMPARE(f.clipboard.calls,
                 (QStringList{u"suspend"_s, u"clear"_s, u"write:slot text"_s, u"rearm"_s}));
        QVERIFY(f.poll.armed);
        QCOMPARE(f.clipboard.hasText, holdsText);
        // The clipboard's text is only checked when the write went through.
        if (!failWrite)
            QCOMPARE(f.clipboard.text, u"slot text"_s);
        QCOMPARE(f.text.state(), State::Filled);
    }

    void slotsAreIndependent()
    {
        FakeSettingsStore store;
        FakeClipboard clipboard;
        // No call log is passed here, since this test checks only the stored keys.
        FakePollSwitch poll;
        PermanentText first(1, store, clipboard, poll);
        PermanentText second(2, store, clipboard, poll);

        first.text().set(u"same"_s);
        second.text().set(u"same"_s);
        // Clearing the first slot writes an empty text to PermEntry1, while PermEntry2 keeps
        // "same".
        first.clearPermanentText();

        QCOMPARE(second.text().text(), u"same"_s);
        QCOMPARE(second.state(), State::Filled);
        QCOMPARE(first.state(), State::Empty);
        QCOMPARE(store.get(u"PermEntries"_s, u"PermEntry2"_s), u"same"_s);
        QCOMPARE(store.get(u"PermEntries"_s, u"PermEntry1"_s), u""_s);
    }
};

QTEST_GUILESS_MAIN(TestPermanentText)
#include "tst_PermanentText.moc"
