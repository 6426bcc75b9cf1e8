#pragma once

#include "PollSwitch.h"
#include "TextField.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <utility>

class SettingsStore;
class SystemClipboard;

// The clipboard history: the current entry (slot 0) and the five texts that
// were current before it, newest first. Owns the six slots, the two markers that
// suppress one write-back each, the 250 ms poll and the "Insert" buttons'
// enabled states. Every slot stores itself when it changes; the slots one poll
// or one insert changes are stored together, all or nothing, so that a kill or
// a full disk never leaves half a shift behind. A new current entry goes back
// onto the clipboard as plain text unless a marker is set.
//
// Where the clipboard reports its changes, a change polls at once, and a poll
// that changed nothing stops the timer: the same clipboard would change nothing
// again, so the program sleeps until the clipboard changes or the history does.
class ClipboardHistory : public QObject, public PollSwitch
{
    Q_OBJECT
public:
    static constexpr int slotCount = 6;
    static constexpr int pollIntervalMs = 250;
    static inline const QString noTextValue = QStringLiteral("zac");
    static inline const QString restartValue = QStringLiteral("restarted");

    ClipboardHistory(SettingsStore &store, SystemClipboard &clipboard, QObject *parent = nullptr);

    const QString &slot(int k) const { return m_slots.at(k).text(); }
    // A change of the slot's text, whoever makes it: start-up, the user's typing.
    void setSlot(int k, const QString &text);

    const QString &noTextMarker() const { return m_noTextMarker; }
    const QString &restartMarker() const { return m_restartMarker; }
    void setRestartMarker();

    bool insertEnabled(int k) const { return m_insertEnabled.at(k); }
    bool isPollArmed() const { return m_timer.isActive(); }
    // Whether the poll sleeps until the clipboard or the history changes.
    bool isPollIdle() const { return m_idle; }

    void poll();
    void onCurrentKey();
    void insertSlot(int k);
    void clearCurrent();
    // After the restore at start-up: a clipboard that nobody holds gets the
    // restored current entry back, as if it had outlived the program, so the
    // first poll finds a known text and nothing shifts out of the history.
    void restoreClipboard();
    // A stored current entry that becomes readable later than start-up: like the
    // restore at start-up it stays off the clipboard; the same text changes nothing.
    void reloadCurrent(const QString &text);

    void suspendPoll() override;
    void rearmPoll() override;

signals:
    void slotChanged(int k);
    void insertEnabledChanged(int k, bool enabled);

private:
    void onCurrentChanged();
    void onClipboardChanged();
    void wake();
    void onSlotChanged(int k);
    void shiftDown(int j);
    void setInsertEnabled(int k, bool enabled);
    void writeBack(const QString &text);
    void storeSlot(int k);
    void beginWrites();
    void endWrites();

    SettingsStore &m_store;
    SystemClipboard &m_clipboard;
    std::array<TextField, slotCount> m_slots;
    QString m_noTextMarker;
    QString m_restartMarker;
    std::array<bool, slotCount> m_insertEnabled{};
    QTimer m_timer;
    bool m_suspended = false;
    bool m_idle = false;
    // A change of the clipboard polls from the event loop, never inside the
    // platform's event handling; several changes there make one poll.
    QTimer m_changePoll;
    // Counts changes of what a poll decides by: the slots, the markers and
    // the "Insert" states.
    quint64 m_stateChanges = 0;
    // Slot writes held back until the poll or insert that makes them ends.
    int m_writeDepth = 0;
    QList<std::pair<QString, QString>> m_heldWrites;
};
