/*
 * Keeps a six-slot clipboard history in step with the system clipboard. A 250 ms timer, or a
 * change report from the clipboard, runs poll(), which reads the clipboard and rearranges the
 * slots between beginWrites() and endWrites(), so their stores go out as one batch. Each slot's
 * reaction stores it; slot 0's reaction also writes the new current text back unless a marker is
 * set. Each slot's observer counts the change, wakes an idle poll and signals the page. The
 * program's own clipboard writes sit between suspendPoll() and rearmPoll(), so they start no poll.
 */
#include "ClipboardHistory.h"

#include "Logging.h"
#include "PersistedValues.h"
#include "SettingsStore.h"
#include "SystemClipboard.h"

ClipboardHistory::ClipboardHistory(SettingsStore &store, SystemClipboard &clipboard,
                                   QObject *parent)
    : QObject(parent), m_store(store), m_clipboard(clipboard)
{
    // Slot 0 gets its own reaction because only the current entry is written back to the
    // clipboard.
    m_slots[0].setReaction([this] { onCurrentChanged(); });
    for (int k = 1; k < slotCount; ++k)
        m_slots[k].setReaction([this, k] { onSlotChanged(k); });
    for (int k = 0; k < slotCount; ++k) {
        m_slots[k].setObserver([this, k] {
            ++m_stateChanges;
            wake();
            emit slotChanged(k);
        });
    }
    // All start enabled; setInsertEnabled() acts only on a change, so the first poll disables the
    // buttons of empty slots and signals it.
    m_insertEnabled.fill(true);

    m_timer.setInterval(pollIntervalMs);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ClipboardHistory::poll);
    m_timer.start();
    m_changePoll.setSingleShot(true);
    m_changePoll.setInterval(0);
    connect(&m_changePoll, &QTimer::timeout, this, &ClipboardHistory::onClipboardChanged);
    // Restarting a pending zero-interval single shot merges a burst of change reports into one
    // onClipboardChanged().
    m_clipboard.setChangeHandler([this] { m_changePoll.start(); });
}

void ClipboardHistory::setSlot(int k, const QString &text)
{
    m_slots.at(k).set(text);
}

void ClipboardHistory::suspendPoll()
{
    m_suspended = true;
    m_timer.stop();
}

void ClipboardHistory::rearmPoll()
{
    m_suspended = false;
    m_idle = false;
    m_timer.start(); // a fresh full interval
}

void ClipboardHistory::wake()
{
    if (!m_idle || m_suspended)
        return;
    m_idle = false;
    m_timer.start();
}

void ClipboardHistory::onClipboardChanged()
{
    if (m_suspended)
        return;
    wake();
    poll();
}

void ClipboardHistory::writeBack(const QString &text)
{
    // Errors are ignored: the clipboard is left as it then is.
    (void)m_clipboard.clear();
    (void)m_clipboard.writeText(text);
}

void ClipboardHistory::beginWrites()
{
    ++m_writeDepth;
}

void ClipboardHistory::endWrites()
{
    // Only the outermost endWrites() writes. The held list is emptied before the write, so a
    // failed write is logged and not retried.
    if (--m_writeDepth > 0 || m_heldWrites.isEmpty())
        return;
    const SettingsStore::KeyTexts writes = std::exchange(m_heldWrites, {});
    if (!m_store.writeValues(PersistedValues::entries, writes))
        qCWarning(lcHistory) << "could not store the history";
}

void ClipboardHistory::storeSlot(int k)
{
    const QString key = PersistedValues::entryKey(k);
    if (m_writeDepth == 0) {
        if (!m_store.writeValue(PersistedValues::entries, key, m_slots[k].text()))
            qCWarning(lcHistory) << "could not store entry" << k;
        return;
    }
    // A slot that changes twice in one step keeps its place and its last text.
    for (auto &[heldKey, text] : m_heldWrites) {
        if (heldKey == key) {
            text = m_slots[k].text();
            return;
        }
    }
    m_heldWrites.append({key, m_slots[k].text()});
}

void ClipboardHistory::shiftDown(int j)
{
    // Each copy writes above the slots still to be tested, so every test sees
    // the slots as they were before the shift.
    for (int k = j - 1; k >= 0; --k) {
        bool filled = true;
        for (int i = 0; i <= k && filled; ++i)
            filled = !m_slots[i].isEmpty();
        // Example: with j = 5 and slots A,B,C,empty,E,F, k = 4 and k = 3 see the gap, and k = 2 to
        // 0 copy. The result is A,A,B,C,E,F: the gap absorbs the shift and E and F stay.
        if (filled)
            m_slots[k + 1].set(m_slots[k].text());
    }
}

void ClipboardHistory::poll()
{
    const ClipboardRead read = m_clipboard.readText();
    if (read.status == ClipboardRead::Status::Failed) {
        // Taking a failed read for an emptied clipboard would drop slot 5 and
        // file the same text again on the next read.
        qCDebug(lcHistory) << "clipboard read failed; poll skipped";
        return;
    }
    const quint64 changesBefore = m_stateChanges;
    const QString noTextBefore = m_noTextMarker;
    const QString restartBefore = m_restartMarker;
    const QString x = read.status == ClipboardRead::Status::Text ? read.text : QString();
    // The marker keeps an emptied slot 0 from being written back onto the clipboard.
    if (x.isEmpty())
        m_noTextMarker = noTextValue;

    beginWrites();
    bool known = false;
    if (!x.isEmpty()) {
        for (const auto &s : m_slots)
            known = known || s.text() == x;
    }
    // A new text pushes the slots down one and drops slot 5: A,B,C,D,E,F with x = G ends as
    // G,A,B,C,D,E.
    if (!known) {
        shiftDown(5);
    } else if (m_slots[0].isEmpty()) {
        for (int k = 5; k >= 1; --k) {
            if (m_slots[k].text() == x)
                m_slots[k].set(m_slots[0].text());
        }
    } else {
        // Otherwise the slots above the older copy of x overwrite it: A,B,C,D,E,F with x = C ends
        // as C,A,B,D,E,F. If only slot 0 holds x, no slot moves.
        for (int j = 5; j >= 1; --j) {
            if (m_slots[j].text() == x)
                shiftDown(j);
        }
    }
    m_slots[0].set(x);
    endWrites();

    for (int k = 1; k < slotCount; ++k)
        setInsertEnabled(k, !m_slots[k].isEmpty());

    // The same read would change nothing again: sleep until a change.
    if (m_clipboard.reportsChanges() && !m_suspended && changesBefore == m_stateChanges &&
        noTextBefore == m_noTextMarker && restartBefore == m_restartMarker) {
        qCDebug(lcHistory) << "nothing changed; the poll sleeps until the clipboard changes";
        m_idle = true;
        m_timer.stop();
    }
}

void ClipboardHistory::onCurrentChanged()
{
    // Each marker suppresses one write-back. Both markers are cleared below either way, so the
    // next change writes back again.
    if (m_noTextMarker != noTextValue && m_restartMarker != restartValue) {
        suspendPoll();
        writeBack(m_slots[0].text());
    }
    m_noTextMarker.clear();
    m_restartMarker.clear();
    storeSlot(0);
    rearmPoll();
}

void ClipboardHistory::onCurrentKey()
{
    suspendPoll();
    writeBack(m_slots[0].text());
    rearmPoll();
    m_noTextMarker.clear();
    m_restartMarker.clear();
}

void ClipboardHistory::onSlotChanged(int k)
{
    storeSlot(k);
}

void ClipboardHistory::insertSlot(int k)
{
    // Slots 0 and k are swapped in one batch, after the inserted text is already on the clipboard.
    // Inserting into an empty current entry empties slot k and disables its button.
    if (!m_slots.at(k).isEmpty()) {
        suspendPoll();
        const QString current = m_slots[0].text();
        const QString inserted = m_slots[k].text();
        writeBack(inserted);
        beginWrites();
        m_slots[0].set(inserted);
        m_slots[k].set(current);
        endWrites();
        rearmPoll();
    }
    setInsertEnabled(k, !m_slots[k].isEmpty());
}

void ClipboardHistory::clearCurrent()
{
    m_slots[0].set(QString());
    (void)m_clipboard.clear();
}

void ClipboardHistory::restoreClipboard()
{
    // Only a clipboard without an owner takes the restored entry back.
    if (m_slots[0].isEmpty() || !m_clipboard.hasNoOwner())
        return;
    suspendPoll();
    writeBack(m_slots[0].text());
    rearmPoll();
}

void ClipboardHistory::reloadCurrent(const QString &text)
{
    if (text == m_slots[0].text())
        return;
    // The marker makes slot 0's reaction skip the write-back, so a reloaded entry stays off the
    // clipboard.
    setRestartMarker();
    m_slots[0].set(text);
}

void ClipboardHistory::setRestartMarker()
{
    m_restartMarker = restartValue;
    // Marker changes are not counted in m_stateChanges, so an idle poll has to be woken here.
    wake();
}

void ClipboardHistory::setInsertEnabled(int k, bool enabled)
{
    if (m_insertEnabled[k] == enabled)
        return;
    m_insertEnabled[k] = enabled;
    // Counted so that a poll that only changes an Insert state does not put the poll to sleep.
    ++m_stateChanges;
    emit insertEnabledChanged(k, enabled);
}
