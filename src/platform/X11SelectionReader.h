#pragma once

#include "SystemClipboard.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <memory>

struct xcb_connection_t;

// Reads the CLIPBOARD selection of another program without blocking: the
// request goes out, the answer comes back through the event loop, and an
// owner that does not answer in time makes a failed read instead of a frozen
// program. Large texts arrive in parts (INCR) the same way. Classifies the
// content like QtSystemClipboard: a password manager's secret and copied
// files count as no text. Whatever the owner sends, a read holds at most
// maxTransferBytes and asks X nothing per format name.
class X11SelectionReader : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    static constexpr int timeoutMs = 2000;
    // How long the window of an abandoned read outlives it.
    static constexpr int retiredWindowMs = 30000;
    // A larger transfer is abandoned as soon as it shows: a failed read.
    static constexpr qsizetype maxTransferBytes = qsizetype(128) * 1024 * 1024;

    // No reader when the program does not run on X11.
    static std::unique_ptr<X11SelectionReader> create();
    ~X11SelectionReader() override;

    bool isBusy() const { return m_step != Step::Idle; }
    // Whether ownerChanged() reports every change of the clipboard's owner.
    bool reportsOwnerChanges() const { return m_xfixesEvent != 0; }
    // Whether X names one of this program's windows as the owner: Qt may
    // believe it owns the clipboard after X ignored its request.
    bool ownsClipboard();
    // Whether X names no owner at all; false when it cannot tell.
    bool clipboardHasNoOwner();
    // The owner X names now, 0 for none.
    quint32 currentOwner();
    bool isOurWindow(quint32 window) const;
    void start();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    void finished(const ClipboardRead &read);
    // The owner offered more than maxTransferBytes; finished() follows.
    void tooLarge();
    // The clipboard changed hands at the X time given, as XFixes reports it;
    // owner 0 when the owner ended.
    void ownerChanged(quint32 owner, quint32 time);

private:
    enum class Step
    {
        Idle,
        Targets,
        Hint,
        UriList,
        Text,
        Decoding, // the text is in; a thread turns it into a QString
    };
    enum class PropertyRead
    {
        Read,
        Failed,
        TooLarge
    };

    X11SelectionReader(xcb_connection_t *connection, quint32 root, quint32 window);
    static quint32 makeWindow(xcb_connection_t *connection, quint32 root);
    void internAtoms();
    quint32 atom(const QByteArray &name) const { return m_atoms.value(name); }
    void request(quint32 target, Step step);
    PropertyRead readProperty(quint32 *type, QByteArray *data, qsizetype limit);
    void received(quint32 type, const QByteArray &data);
    bool isTextType(quint32 type) const;
    void chooseText();
    void abandon(const char *why);
    void finish(const ClipboardRead &read);
    bool handleOwnerChange(const void *event);

    xcb_connection_t *m_connection;
    quint32 m_root;
    quint32 m_window;
    quint8 m_xfixesEvent = 0; // 0 without XFixes
    quint32 m_clipboard = 0, m_incr = 0, m_property = 0;
    Step m_step = Step::Idle;
    quint32 m_owner = 0;     // the owner the running read asks
    quint32 m_requested = 0; // the target asked for
    bool m_receivingParts = false;
    quint32 m_partsType = 0;
    QByteArray m_parts;
    QByteArrayList m_targets; // only the formats that decide, by name
    // The few names that matter, interned once; targets are told by number.
    QHash<QByteArray, quint32> m_atoms;
    QHash<quint32, QByteArray> m_names;
    quint32 m_refusedOwner = 0; // the last owner whose offer was too large
    quint64 m_readSerial = 0;   // tells a decoded text from an abandoned read's
    QTimer m_timeout;
};
