/*
 * Unit tests for ClipboardHistory, a six-slot text history whose slot 0 is the current entry kept
 * in step with the clipboard. Each test gets a new settings store, clipboard and history from
 * init. The clipboard points back at the history, so every clipboard write records whether polling
 * was armed at that moment. Tests seed the slots through restore, which follows the start-up order
 * and then wipes the recorded calls, so the checks see only what the action under test did.
 * Data-driven rows use split to turn space-separated strings into slot lists, then check the
 * slots, the clipboard call sequence, the store's batches and keys, and the poll's armed and idle
 * state.
 */
#include "ClipboardHistory.h"
#include "FakeClipboard.h"
#include "FakeSettingsStore.h"
#include "PersistedValues.h"

#include <QTest>

namespace {

// Marker used in data columns to mean "put a picture on the clipboard instead of text"; it is
// never passed through split.
const QString noText = QStringLiteral("<no text>");

// Splits on single spaces, so a literal blank cannot survive; "<sp>" stands for a one-space slot,
// for example "<sp> A" gives {" ","A"}.
QStringList split(const QString &list)
{
    // "A B \"\" C" -> {"A","B","","C"}
    QStringList out;
    // SkipEmptyParts means doubled spaces never yield empty entries; only the explicit quote pair
    // does.
    for (const QString &part : list.split(u' ', Qt::SkipEmptyParts))
        out.append(part == QLatin1String("\"\"")   ? QString()
                   : part == QLatin1String("<sp>") ? QStringLiteral(" ")
                                                   : part);
    return out;
}

// A clipboard that records whether the poll was armed during each write.
class WatchingClipboard : public FakeClipboard
{
public:
    // Records the flag before delegating, so each entry reflects the poll state during that write;
    // tests expect it to be false whenever the history writes.
    bool writeText(const QString &t) override
    {
        // Writes made before init links the history record nothing.
        if (history)
            armedDuringWrite.append(history->isPollArmed());
        return FakeClipboard::writeText(t);
    }
    // Non-owning back pointer set by init; cleanup deletes the history before this clipboard.
    ClipboardHistory *history = nullptr;
    // One entry per write through this clipboard, in call order.
    QList<bool> armedDuringWrite;
};

} // namespace

class TestClipboardHistory : public QObject
{
    Q_OBJECT
private:
    // Rebuilt for every test function and data row by init and deleted by cleanup; the history is
    // built from references to the store and clipboard, so both must outlive it.
    FakeSettingsStore *m_store = nullptr;
    WatchingClipboard *m_clipboard = nullptr;
    ClipboardHistory *m_history = nullptr;

    // Restores the slots as start-up does, with the clipboard holding slot 0,
    // and leaves both markers clear as they are while the program runs.
    void restore(const QStringList &texts)
    {
        // Older slots go in before the restart marker is set and before slot 0, matching start-up;
        // texts.value pads missing indices with empty strings, so short lists leave trailing slots
        // empty.
        for (int k = 1; k < 6; ++k)
            m_history->setSlot(k, texts.value(k));
        m_history->setRestartMarker();
        // With the restart marker standing, setting a non-empty slot 0 does not write the
        // clipboard (see startUpWithStoredCurrentKeepsClipboard).
        m_history->setSlot(0, texts.value(0));
        // An empty slot 0 leaves the restart marker set
        // (startUpWithEmptyCurrentDoesNotWriteFirstText expects "restarted"). A non-empty one is
        // copied to the clipboard so that a first poll sees no change.
        if (texts.value(0).isEmpty())
            m_history->onCurrentKey(); // clears the restart marker left standing
        else
            m_clipboard->copyText(texts.value(0));
        // Dropping everything recorded during seeding lets later checks count only the calls made
        // by the action under test.
        m_clipboard->calls.clear();
        m_store->writes.clear();
        m_store->batches.clear();
    }
    // Slots 0 to 5 in order, in the same shape that split returns.
    QStringList allSlots() const
    {
        QStringList out;
        for (int k = 0; k < 6; ++k)
            out.append(m_history->slot(k));
        return out;
    }

private slots:
    void init()
    {
        m_store = new FakeSettingsStore;
        m_clipboard = new WatchingClipboard;
        m_history = new ClipboardHistory(*m_store, *m_clipboard);
        // Linked after construction, so any clipboard write inside the constructor goes
        // unrecorded.
        m_clipboard->history = m_history;
    }
    void cleanup()
    {
        // Reverse order of creation; the history refers to the other two.
        delete m_history;
        delete m_clipboard;
        delete m_store;
    }

    // A new history has all slots empty, yet every insert starts enabled. Later tests show
    // insertEnabled following whether the slot holds text.
    void creationState()
    {
        for (int k = 0; k < 6; ++k)
            QVERIFY(m_history->slot(k).isEmpty());
        for (int k = 1; k < 6; ++k)
            QVERIFY(m_history->insertEnabled(k));
        QVERIFY(m_history->isPollArmed());
        QVERIFY(m_history->noTextMarker().isEmpty());
        QVERIFY(m_history->restartMarker().isEmpty());
    }

    // Each row gives the slots before, what the clipboard holds at the poll, the slots after, and
    // whether the history wrote the text back to the clipboard.
    void poll_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("writtenBack");

        // Text already equal to slot 0 means no change, no store write and only a read.
        QTest::newRow("unchanged") << "A B C D E F"
                                   << "A"
                                   << "A B C D E F" << false;
        // X is new: A..E move down one slot and F, in slot 5, falls off.
        QTest::newRow("new text drops slot 5") << "A B C D E F"
                                               << "X"
                                               << "X A B C D E" << true;
        // C is taken out of slot 3, A and B move down into 1 and 2, and D, E, F stay where they
        // are.
        QTest::newRow("known in the middle") << "A B C D E F"
                                             << "C"
                                             << "C A B D E F" << true;
        QTest::newRow("known in slot 5") << "A B C D E F"
                                         << "F"
                                         << "F A B C D E" << true;
        // A picture empties the current entry and shifts the texts down, with no write-back, since
        // there is no text to write.
        QTest::newRow("no text") << "A B C D E F" << noText << "\"\" A B C D E" << false;
        // The empty current is itself the first hole, so nothing shifts: B moves to slot 0 and
        // leaves an empty slot 2 behind.
        QTest::newRow("known, current empty") << "\"\" A B C D E"
                                              << "B"
                                              << "B A \"\" C D E" << true;
        // The shift stops at the first empty slot. B and A fill slots 1 and 2, C, D, E stay, and
        // nothing is dropped.
        QTest::newRow("hole absorbs the shift") << "B A \"\" C D E"
                                                << "Y"
                                                << "Y B A C D E" << true;
        QTest::newRow("only one entry") << "A \"\" \"\" \"\" \"\" \"\""
                                        << "B"
                                        << "B A \"\" \"\" \"\" \"\"" << true;
        // X in slot 3 lies beyond the hole in slot 1, so it is filed as new text. A fills the hole
        // and the copy in slot 3 is kept.
        QTest::newRow("match behind a hole stays") << "A \"\" B X D E"
                                                   << "X"
                                                   << "X A B X D E" << true;
        // Matching is case-sensitive, so ABC is new text and abc shifts down.
        QTest::newRow("case counts") << "abc B C D E F"
                                     << "ABC"
                                     << "ABC abc B C D E" << true;
        // A single blank counts as text and is not treated as an empty slot.
        QTest::newRow("blanks are a text") << "A B C D E F"
                                           << " "
                                           << "<sp> A B C D E" << true;
        // The empty current is overwritten in place and no older slot changes.
        QTest::newRow("empty history, new text") << "\"\" \"\" \"\" \"\" \"\" \"\""
                                                 << "A"
                                                 << "A \"\" \"\" \"\" \"\" \"\"" << true;
    }
    void poll()
    {
        QFETCH(QString, before);
        QFETCH(QString, clipboard);
        QFETCH(QString, after);
        QFETCH(bool, writtenBack);

        restore(split(before));
        // The noText rows have writtenBack false, so "write:" is never joined with the marker
        // string.
        if (clipboard == noText)
            m_clipboard->copyPicture();
        else
            m_clipboard->copyText(clipboard);
        m_history->poll();

        const QStringList expected = split(after);
        QCOMPARE(allSlots(), expected);
        // mid(1) skips the first recorded call, the read. A write-back is exactly a clear followed
        // by a write of the same text.
        QCOMPARE(m_clipboard->writeCount() > 0, writtenBack);
        if (writtenBack) {
            QCOMPARE(m_clipboard->calls.mid(1),
                     QStringList({QStringLiteral("clear"), QStringLiteral("write:") + clipboard}));
        } else {
            QCOMPARE(m_clipboard->calls, QStringList{QStringLiteral("read")});
        }
        // Every slot that changed stored itself, and no other.
        const QStringList old = split(before);
        QStringList changedKeys;
        // Walks from slot 5 up to slot 0, so the expected keys follow the order the following
        // comment describes; keys take the store's "Entries/EntryN" form.
        for (int k = 5; k >= 0; --k) {
            if (old.value(k) != expected.value(k))
                changedKeys.append(QStringLiteral("Entries/Entry%1").arg(k));
        }
        // ...all in one store call, in the order the slots change: the shift
        // from the bottom up, the current entry last.
        if (changedKeys.isEmpty())
            QVERIFY(m_store->batches.isEmpty());
        else
            QCOMPARE(m_store->batches, QList<QStringList>{changedKeys});
        // Sorting compares the sets only; the batch check above already fixed the order, and this
        // one catches any stray write outside the batch.
        QStringList written = m_store->writtenKeys();
        written.sort();
        changedKeys.sort();
        QCOMPARE(written, changedKeys);
        // Each changed slot's stored value must equal its new text, an empty string included.
        for (int k = 0; k < 6; ++k) {
            if (old.value(k) != expected.value(k))
                QCOMPARE(m_store->get(PersistedValues::entries, PersistedValues::entryKey(k)),
                         std::optional<QString>(expected.value(k)));
        }
        // After any poll in these rows the timer is armed again, and insert is enabled exactly for
        // the slots 1 to 5 that hold text.
        QVERIFY(m_history->isPollArmed());
        for (int k = 1; k < 6; ++k)
            QCOMPARE(m_history->insertEnabled(k), !expected.value(k).isEmpty());
    }

    // The first poll leaves "X A B X D E". The test expects the second poll to bring the X from
    // slot 3 to the front, pushing the first copy to slot 1. A third poll then stores nothing.
    void matchBehindHoleSettlesOnSecondPoll()
    {
        restore(split(QStringLiteral("A \"\" B X D E")));
        m_clipboard->copyText(QStringLiteral("X"));
        m_history->poll();
        m_history->poll();
        QCOMPARE(allSlots(), split(QStringLiteral("X X A B D E")));
        m_store->writes.clear();
        m_history->poll();
        QCOMPARE(allSlots(), split(QStringLiteral("X X A B D E")));
        QVERIFY(m_store->writes.isEmpty());
    }

    // Slot 0 empties and A, B shift down. The picture stays because no clear is issued.
    void pictureStaysOnClipboardAndMarkerIsSet()
    {
        restore(split(QStringLiteral("A B \"\" \"\" \"\" \"\"")));
        m_clipboard->copyPicture();
        m_history->poll();
        QCOMPARE(allSlots(), split(QStringLiteral("\"\" A B \"\" \"\" \"\"")));
        QVERIFY(!m_clipboard->calls.contains(QStringLiteral("clear")));
        QVERIFY(!m_clipboard->hasText);
        // The change of slot 0 used the marker up.
        QVERIFY(m_history->noTextMarker().isEmpty());

        // Further polls with no text move nothing and keep the marker.
        m_history->poll();
        QCOMPARE(allSlots(), split(QStringLiteral("\"\" A B \"\" \"\" \"\"")));
        // Expected value of the marker after a poll finds no text while slot 0 is already empty.
        QCOMPARE(m_history->noTextMarker(), QStringLiteral("zac"));
        // So the next text is filed without being written back.
        m_clipboard->copyText(QStringLiteral("N"));
        // With the marker standing, the next text is filed into slot 0 with a write count of zero.
        m_history->poll();
        QCOMPARE(allSlots(), split(QStringLiteral("N A B \"\" \"\" \"\"")));
        QCOMPARE(m_clipboard->writeCount(), 0);
    }

    // A failed read must leave the slots, the store and the no-text marker untouched.
    void failedReadChangesNothing()
    {
        restore(split(QStringLiteral("A B C D E F")));
        m_clipboard->failRead = true;
        m_history->poll();
        QCOMPARE(allSlots(), split(QStringLiteral("A B C D E F")));
        QVERIFY(m_store->writes.isEmpty());
        QVERIFY(m_history->noTextMarker().isEmpty());
        // The clipboard still holds A from restore, so the recovered read finds nothing to file.
        m_clipboard->failRead = false;
        m_history->poll();
        QCOMPARE(allSlots(), split(QStringLiteral("A B C D E F")));
    }

    // The clipboard holds Q before start-up. Setting a non-empty slot 0 under the restart marker
    // neither writes the clipboard nor leaves the marker set.
    void startUpWithStoredCurrentKeepsClipboard()
    {
        m_clipboard->copyText(QStringLiteral("Q"));
        m_history->setSlot(1, QStringLiteral("B"));
        m_history->setRestartMarker();
        m_history->setSlot(0, QStringLiteral("P"));
        QCOMPARE(m_clipboard->writeCount(), 0);
        QCOMPARE(m_clipboard->text, QStringLiteral("Q"));
        QVERIFY(m_history->restartMarker().isEmpty());

        // The first poll treats Q as new: P and B shift down, and Q is written back as clear then
        // write.
        m_history->poll();
        QCOMPARE(allSlots(), split(QStringLiteral("Q P B \"\" \"\" \"\"")));
        QCOMPARE(m_clipboard->calls.mid(1),
                 QStringList({QStringLiteral("clear"), QStringLiteral("write:Q")}));
    }

    // A restart after the program that filled the clipboard (this one) ended:
    // an unowned clipboard gets the current entry back and nothing moves; a
    // clipboard someone holds is left alone, whatever it holds.
    void restartRestoresOnlyAnUnownedClipboard_data()
    {
        QTest::addColumn<QString>("clipboard"); // "unowned", "picture" or a text
        QTest::addColumn<QString>("storedCurrent");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("afterFirstPoll");
        // An unowned clipboard gets P back, so the first poll finds the clipboard equal to slot 0
        // and moves nothing.
        QTest::newRow("unowned") << "unowned"
                                 << "P"
                                 << "P"
                                 << "P B C D E F";
        // With an empty current there is nothing to write, and the poll leaves the slots as
        // seeded.
        QTest::newRow("unowned, empty current") << "unowned"
                                                << ""
                                                << ""
                                                << "\"\" B C D E F";
        // A held text is left alone, and the first poll files Q as new, pushing F off the end.
        QTest::newRow("held text") << "Q"
                                   << "P"
                                   << ""
                                   << "Q P B C D E";
        // A held picture is left alone, and the poll empties slot 0 and shifts P and B..E down.
        QTest::newRow("held picture") << "picture"
                                      << "P"
                                      << ""
                                      << "\"\" P B C D E";
        // Even when the held text equals the stored current, nothing is written.
        QTest::newRow("held, the same text") << "P"
                                             << "P"
                                             << ""
                                             << "P B C D E F";
    }
    void restartRestoresOnlyAnUnownedClipboard()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, storedCurrent);
        QFETCH(QString, written);
        QFETCH(QString, afterFirstPoll);
        // The clipboard state is set before any slot, so restoreClipboard meets it as it would at
        // start-up.
        if (clipboard == QLatin1String("unowned"))
            m_clipboard->ownerExits();
        else if (clipboard == QLatin1String("picture"))
            m_clipboard->copyPicture();
        else
            m_clipboard->copyText(clipboard);
        // Older entries B..F go into slots 1..5 before the marker and slot 0, in the same order
        // restore uses.
        const QStringList older = split(QStringLiteral("B C D E F"));
        for (int k = 1; k < 6; ++k)
            m_history->setSlot(k, older.at(k - 1));
        m_history->setRestartMarker();
        m_history->setSlot(0, storedCurrent);
        m_history->restoreClipboard();

        // Filtering keeps only write calls, so the expectation is either none or exactly one write
        // of the stored current.
        QCOMPARE(m_clipboard->calls.filter(QStringLiteral("write:")),
                 written.isEmpty() ? QStringList()
                                   : QStringList{QStringLiteral("write:") + written});
        if (!written.isEmpty())
            QCOMPARE(m_clipboard->text, written);
        QVERIFY(m_history->isPollArmed());
        m_store->writes.clear();
        m_history->poll();
        QCOMPARE(allSlots(), split(afterFirstPoll));
        // The store check applies only where restoreClipboard wrote a non-empty current back.
        if (clipboard == QLatin1String("unowned") && !storedCurrent.isEmpty())
            QVERIFY(m_store->writes.isEmpty()); // nothing moved, nothing stored
    }

    // Slot 0 stays empty, so the restart marker remains "restarted". The first text T is then
    // filed with no write-back and clears the marker.
    void startUpWithEmptyCurrentDoesNotWriteFirstText()
    {
        m_history->setRestartMarker();
        m_history->setSlot(0, QString());
        QCOMPARE(m_history->restartMarker(), QStringLiteral("restarted"));
        m_clipboard->copyText(QStringLiteral("T"));
        m_history->poll();
        QCOMPARE(m_history->slot(0), QStringLiteral("T"));
        QCOMPARE(m_clipboard->writeCount(), 0);
        QVERIFY(m_history->restartMarker().isEmpty());
        // The next new text is written back again.
        m_clipboard->copyText(QStringLiteral("U"));
        // With the marker gone, the next new text U is written back once.
        m_history->poll();
        QCOMPARE(m_clipboard->writeCount(), 1);
    }

    // insertSlot(3) swaps slot 3 with slot 0, so C becomes current and T moves to slot 3. C is put
    // on the clipboard while the poll is disarmed, and both slots are stored.
    void insertSwapsWithCurrent()
    {
        restore(split(QStringLiteral("T A B C D E")));
        m_history->insertSlot(3);
        QCOMPARE(allSlots(), split(QStringLiteral("C A B T D E")));
        QCOMPARE(m_clipboard->text, QStringLiteral("C"));
        QVERIFY(!m_clipboard->armedDuringWrite.isEmpty());
        QVERIFY(!m_clipboard->armedDuringWrite.contains(true));
        QVERIFY(m_history->isPollArmed());
        QCOMPARE(m_store->get(PersistedValues::entries, QStringLiteral("Entry0")),
                 std::optional<QString>(QStringLiteral("C")));
        QCOMPARE(m_store->get(PersistedValues::entries, QStringLiteral("Entry3")),
                 std::optional<QString>(QStringLiteral("T")));
        // The next poll sees its own write as no change.
        m_store->writes.clear();
        // The clipboard holds C, which now equals slot 0, so the poll stores nothing.
        m_history->poll();
        QCOMPARE(allSlots(), split(QStringLiteral("C A B T D E")));
        QVERIFY(m_store->writes.isEmpty());
    }

    // Both changed keys go to the store in one batch, current entry first.
    void insertStoresBothSlotsTogether()
    {
        restore(split(QStringLiteral("T A B C D E")));
        m_history->insertSlot(3);
        const QStringList batch{QStringLiteral("Entries/Entry0"), QStringLiteral("Entries/Entry3")};
        QCOMPARE(m_store->batches, QList<QStringList>{batch});
    }

    void failedStoreKeepsTheWholeEarlierHistory_data()
    {
        QTest::addColumn<QString>("failingKey");
        QTest::addColumn<bool>("insert");
        // Polling X onto A..F changes all six slots. Entry5 is the first key of the shift, Entry3
        // a middle one and Entry0 the last.
        QTest::newRow("poll, first key of the shift") << "Entry5" << false;
        QTest::newRow("poll, middle of the shift") << "Entry3" << false;
        QTest::newRow("poll, current entry") << "Entry0" << false;
        // insertSlot(2) changes only Entry0 and Entry2; either key may fail.
        QTest::newRow("insert, current entry") << "Entry0" << true;
        QTest::newRow("insert, inserted slot") << "Entry2" << true;
    }
    void failedStoreKeepsTheWholeEarlierHistory()
    {
        QFETCH(QString, failingKey);
        QFETCH(bool, insert);
        const QStringList before = split(QStringLiteral("A B C D E F"));
        // The store starts out holding the full earlier history, independent of what restore later
        // writes and clears from the records.
        for (int k = 0; k < 6; ++k)
            m_store->put(PersistedValues::entries, PersistedValues::entryKey(k), before.at(k));
        restore(before);
        // Exactly one key fails, and its batch holds every changed slot.
        m_store->failWrites.insert(QStringLiteral("Entries/") + failingKey);
        if (insert) {
            m_history->insertSlot(2);
        } else {
            m_clipboard->copyText(QStringLiteral("X"));
            m_history->poll();
        }
        // The in-memory slots still change, yet all six stored values stay the earlier ones: one
        // failing key keeps the whole stored history as it was.
        QVERIFY(allSlots() != before);
        for (int k = 0; k < 6; ++k)
            QCOMPARE(m_store->get(PersistedValues::entries, PersistedValues::entryKey(k)),
                     std::optional<QString>(before.at(k)));
        QVERIFY(m_history->isPollArmed());
    }

    // Each row: the slots before, and the text reloadCurrent puts into slot 0.
    void reloadedCurrentStaysOffTheClipboard_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("reloaded");
        QTest::newRow("another text") << "A B C D E F"
                                      << "S";
        QTest::newRow("current was empty") << "\"\" B C D E F"
                                           << "S";
        QTest::newRow("the same text") << "A B C D E F"
                                       << "A";
    }
    // reloadCurrent sets slot 0 without touching the clipboard, and clears the restart marker. It
    // stores Entry0 only when the text differs; the "the same text" row stores nothing.
    void reloadedCurrentStaysOffTheClipboard()
    {
        QFETCH(QString, before);
        QFETCH(QString, reloaded);
        restore(split(before));
        // Taken before the reload, since afterwards slot 0 always equals reloaded.
        const bool changes = m_history->slot(0) != reloaded;
        m_history->reloadCurrent(reloaded);
        QCOMPARE(m_history->slot(0), reloaded);
        QCOMPARE(m_clipboard->writeCount(), 0);
        QVERIFY(m_history->restartMarker().isEmpty());
        QCOMPARE(m_store->writtenKeys(),
                 changes ? QStringList{QStringLiteral("Entries/Entry0")} : QStringList{});
        // The next poll finds the clipboard's own text new and files it as usual.
        m_clipboard->copyText(QStringLiteral("Q"));
        // The reload never reached the clipboard, so Q is new: it goes to slot 0, the reloaded
        // text to slot 1, and Q is written back once.
        m_history->poll();
        QCOMPARE(m_history->slot(0), QStringLiteral("Q"));
        QCOMPARE(m_history->slot(1), reloaded);
        QCOMPARE(m_clipboard->writeCount(), 1);
    }

    void insertCases_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("clipboardAfter");
        // Inserting an empty slot changes nothing, leaves insert disabled and writes nothing to
        // the clipboard.
        QTest::newRow("empty slot") << "A \"\" B C D E" << 1 << "A \"\" B C D E" << false << "A";
        // Swapping B with an empty current puts B in slot 0 and leaves slot 2 empty, which
        // disables its insert.
        QTest::newRow("current empty") << "\"\" A B C D E" << 2 << "B A \"\" C D E" << false << "B";
        // Swapping equal texts looks like no change, but the clipboard is still written because
        // the slot held text.
        QTest::newRow("same as current") << "A A B C D E" << 1 << "A A B C D E" << true << "A";
        // Slot 5 swaps with the current like any other: A and F trade places.
        QTest::newRow("slot 5") << "A B C D E F" << 5 << "F B C D E A" << true << "F";
    }
    void insertCases()
    {
        QFETCH(QString, before);
        QFETCH(int, slot);
        QFETCH(QString, after);
        QFETCH(bool, enabled);
        QFETCH(QString, clipboardAfter);
        restore(split(before));
        // Captured before the insert, since a swap with an empty current would make the slot look
        // empty afterwards.
        const bool slotWasEmpty = m_history->slot(slot).isEmpty();
        m_history->insertSlot(slot);
        QCOMPARE(allSlots(), split(after));
        QCOMPARE(m_history->insertEnabled(slot), enabled);
        QCOMPARE(m_clipboard->text, clipboardAfter);
        // A clipboard write happens exactly when the inserted slot held text.
        QCOMPARE(m_clipboard->writeCount() > 0, !slotWasEmpty);
    }

    // clearCurrent empties slot 0 without shifting, removes the clipboard text and stores an empty
    // Entry0. Two polls then leave the slots alone and set the no-text marker to "zac".
    void clearThenPolls()
    {
        restore(split(QStringLiteral("A B C D E F")));
        m_history->clearCurrent();
        QCOMPARE(allSlots(), split(QStringLiteral("\"\" B C D E F")));
        QVERIFY(!m_clipboard->hasText);
        QCOMPARE(m_store->get(PersistedValues::entries, QStringLiteral("Entry0")),
                 std::optional<QString>(QString()));
        m_history->poll();
        m_history->poll();
        QCOMPARE(allSlots(), split(QStringLiteral("\"\" B C D E F")));
        QVERIFY(!m_clipboard->hasText);
        QCOMPARE(m_history->noTextMarker(), QStringLiteral("zac"));
    }

    // onCurrentKey writes the current text "ab" as clear then write. Each later change of slot 0
    // is mirrored to the clipboard while the poll is disarmed.
    void typingKeepsClipboardEqualToCurrent()
    {
        restore(split(QStringLiteral("ab \"\" \"\" \"\" \"\" \"\"")));
        m_history->onCurrentKey();
        QCOMPARE(m_clipboard->calls,
                 QStringList({QStringLiteral("clear"), QStringLiteral("write:ab")}));
        QVERIFY(m_history->isPollArmed());
        m_history->setSlot(0, QStringLiteral("abc"));
        QCOMPARE(m_clipboard->text, QStringLiteral("abc"));
        QVERIFY(!m_clipboard->armedDuringWrite.contains(true));
        QCOMPARE(m_store->get(PersistedValues::entries, QStringLiteral("Entry0")),
                 std::optional<QString>(QStringLiteral("abc")));
        m_store->writes.clear();
        // The clipboard equals slot 0, so this poll stores nothing.
        m_history->poll();
        QVERIFY(m_store->writes.isEmpty());
    }

    // A keystroke clears the restart marker, so the following setSlot(0) writes the clipboard,
    // unlike the start-up sequence.
    void keystrokeClearsMarkers()
    {
        m_history->setRestartMarker();
        m_history->onCurrentKey();
        QVERIFY(m_history->restartMarker().isEmpty());
        m_history->setSlot(0, QStringLiteral("x"));
        QCOMPARE(m_clipboard->text, QStringLiteral("x"));
    }

    // Editing slot 2 stores only Entry2 and makes no clipboard call of any kind, not even a read.
    void editingOlderSlotStoresWithoutClipboard()
    {
        restore(split(QStringLiteral("A B \"\" \"\" \"\" \"\"")));
        m_history->setSlot(2, QStringLiteral("edited"));
        QCOMPARE(m_store->writtenKeys(), QStringList{QStringLiteral("Entries/Entry2")});
        QVERIFY(m_clipboard->calls.isEmpty());
    }

    // The history still files X in memory and the clipboard keeps X even when every store write
    // fails.
    void failingStoreWritesAreIgnored()
    {
        restore(split(QStringLiteral("A B C D E F")));
        m_store->failAllWrites = true;
        m_clipboard->copyText(QStringLiteral("X"));
        m_history->poll();
        QCOMPARE(allSlots(), split(QStringLiteral("X A B C D E")));
        QCOMPARE(m_clipboard->text, QStringLiteral("X"));
        QVERIFY(m_history->isPollArmed());
    }

    // The swap of slots 0 and 2 takes effect in memory even though both clear and write fail.
    void failingClipboardWriteIsIgnored()
    {
        restore(split(QStringLiteral("A B C D E F")));
        m_clipboard->failClear = true;
        m_clipboard->failWrite = true;
        m_history->insertSlot(2);
        QCOMPARE(allSlots(), split(QStringLiteral("C B A D E F")));
        QVERIFY(m_history->isPollArmed());
    }

    void exactTextsAreKept()
    {
        // Holds a CR LF pair, a lone CR, U+2028 and an embedded NUL; each must survive the slot,
        // the write-back and the store unchanged.
        const QString tricky = QStringLiteral("a\r\nb\rc\u2028d") + QChar(0) + QStringLiteral("e");
        m_clipboard->copyText(tricky);
        m_history->poll();
        QCOMPARE(m_history->slot(0), tricky);
        QCOMPARE(m_clipboard->text, tricky);
        QCOMPARE(m_store->get(PersistedValues::entries, QStringLiteral("Entry0")),
                 std::optional<QString>(tricky));
    }

    // pollsUntilAsleep counts the polls needed before the history reports itself idle with change
    // reports enabled.
    void pollSleepsOnceNothingChanges_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<int>("pollsUntilAsleep");

        // One poll finding the current unchanged is enough to go idle.
        QTest::newRow("unchanged") << "A B C D E F"
                                   << "A" << 1;
        // One poll files and writes back, and a second finds no change.
        QTest::newRow("new text") << "A B C D E F"
                                  << "X" << 2;
        // The shift's write-back clears the marker, so the next poll sets it again.
        QTest::newRow("no text sets the marker") << "A B C D E F" << noText << 3;
        // With the current already empty, the first poll sets the marker and the second confirms
        // it.
        QTest::newRow("no text, current already empty") << "\"\" A B C D E" << noText << 2;
        // Two polls settle the slots as in matchBehindHoleSettlesOnSecondPoll, and a third
        // confirms.
        QTest::newRow("match behind a hole settles later") << "A \"\" B X D E"
                                                           << "X" << 3;
    }
    void pollSleepsOnceNothingChanges()
    {
        QFETCH(QString, before);
        QFETCH(QString, clipboard);
        QFETCH(int, pollsUntilAsleep);

        // With reports on, the history may go idle; pollNeverSleepsWithoutChangeReports shows it
        // never does without them.
        m_clipboard->reports = true;
        restore(split(before));
        if (clipboard == noText)
            m_clipboard->copyPicture();
        else
            m_clipboard->copyText(clipboard);
        int polls = 0;
        // The cap of 10 ends the loop if idle is never reached, so the count check fails instead
        // of the test hanging.
        while (!m_history->isPollIdle() && polls < 10) {
            QVERIFY(m_history->isPollArmed());
            m_history->poll();
            ++polls;
        }
        QCOMPARE(polls, pollsUntilAsleep);
        // Being idle means the poll timer is disarmed.
        QVERIFY(!m_history->isPollArmed());
        // Asleep, it would have changed nothing: one more poll proves it.
        const QStringList settled = allSlots();
        const QString marker = m_history->noTextMarker();
        m_store->writes.clear();
        const int writes = m_clipboard->writeCount();
        m_history->poll();
        QCOMPARE(allSlots(), settled);
        QCOMPARE(m_history->noTextMarker(), marker);
        QVERIFY(m_store->writes.isEmpty());
        QCOMPARE(m_clipboard->writeCount(), writes);
    }

    // Without change reports, three unchanged polls leave the poll armed and never idle.
    void pollNeverSleepsWithoutChangeReports()
    {
        restore(split(QStringLiteral("A B C D E F")));
        m_clipboard->copyText(QStringLiteral("A"));
        for (int i = 0; i < 3; ++i)
            m_history->poll();
        QVERIFY(!m_history->isPollIdle());
        QVERIFY(m_history->isPollArmed());
    }

    // Failed reads never count as "nothing changed", so polling stays armed.
    void failedReadKeepsPolling()
    {
        m_clipboard->reports = true;
        restore(split(QStringLiteral("A B C D E F")));
        m_clipboard->failRead = true;
        m_history->poll();
        m_history->poll();
        QVERIFY(!m_history->isPollIdle());
        QVERIFY(m_history->isPollArmed());
    }

    // Once idle, an announced change triggers a poll through the event loop. It must land within
    // half a poll interval, faster than a timer tick.
    void announcedChangePollsAtOnce()
    {
        m_clipboard->reports = true;
        restore(split(QStringLiteral("A B C D E F")));
        m_clipboard->copyText(QStringLiteral("A"));
        m_history->poll();
        QVERIFY(m_history->isPollIdle());
        m_clipboard->copyText(QStringLiteral("X"));
        m_clipboard->announceChange();
        // From the event loop, not inside the platform's notice.
        QCOMPARE(m_history->slot(0), QStringLiteral("A"));
        QTRY_COMPARE_WITH_TIMEOUT(m_history->slot(0), QStringLiteral("X"),
                                  ClipboardHistory::pollIntervalMs / 2);
        QCOMPARE(allSlots(), split(QStringLiteral("X A B C D E")));
        QVERIFY(m_history->isPollArmed());
    }

    // While suspended, an announced change is not acted on for two full intervals. rearmPoll then
    // lets the pending text be filed.
    void announcedChangeWaitsWhileSuspended()
    {
        m_clipboard->reports = true;
        restore(split(QStringLiteral("A B C D E F")));
        m_history->suspendPoll();
        m_clipboard->copyText(QStringLiteral("X"));
        m_clipboard->announceChange();
        QTest::qWait(ClipboardHistory::pollIntervalMs * 2);
        QCOMPARE(m_history->slot(0), QStringLiteral("A"));
        m_history->rearmPoll();
        QTRY_COMPARE_WITH_TIMEOUT(m_history->slot(0), QStringLiteral("X"), 2000);
    }

    void historyChangeWakesSleepingPoll_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("an older entry edited") << 0;
        QTest::newRow("the current entry edited") << 1;
        QTest::newRow("insert") << 2;
        QTest::newRow("clear") << 3;
        QTest::newRow("a key in the current entry") << 4;
        QTest::newRow("a current entry reloaded") << 5;
    }
    // Every action below changes the history. Each must wake an idle poll and arm it again.
    void historyChangeWakesSleepingPoll()
    {
        QFETCH(int, action);
        m_clipboard->reports = true;
        restore(split(QStringLiteral("A B C D E F")));
        m_clipboard->copyText(QStringLiteral("A"));
        m_history->poll();
        QVERIFY(m_history->isPollIdle());
        switch (action) {
        case 0:
            m_history->setSlot(3, QStringLiteral("A"));
            break;
        case 1:
            m_history->setSlot(0, QStringLiteral("A2"));
            break;
        case 2:
            m_history->insertSlot(2);
            break;
        case 3:
            m_history->clearCurrent();
            break;
        case 4:
            m_history->onCurrentKey();
            break;
        case 5:
            m_history->reloadCurrent(QStringLiteral("R"));
            break;
        }
        QVERIFY(!m_history->isPollIdle());
        QVERIFY(m_history->isPollArmed());
    }

    // No manual poll: the history's own timer must file the text within two seconds, while QTRY
    // spins the event loop.
    void pollTimerRuns()
    {
        m_clipboard->copyText(QStringLiteral("timer"));
        QTRY_COMPARE_WITH_TIMEOUT(m_history->slot(0), QStringLiteral("timer"), 2000);
    }
};

// Runs the tests without a GUI application, which these recording fakes do not need. The moc
// include is required because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestClipboardHistory)
#include "tst_ClipboardHistory.moc"
