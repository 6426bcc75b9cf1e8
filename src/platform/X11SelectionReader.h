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
// files count as no text.
class X11SelectionReader : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    static constexpr int timeoutMs = 2000;

    // No reader when the program does not run on X11.
    static std::unique_ptr<X11SelectionReader> create();
    ~X11SelectionReader() override;

    bool isBusy() const { return m_step != Step::Idle; }
    // Whether X names one of this program's windows as the owner: Qt may
    // believe it owns the clipboard after X ignored its request.
    bool ownsClipboard();
    // Whether X names no owner at all; false when it cannot tell.
    bool clipboardHasNoOwner();
    void start();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    void finished(const ClipboardRead &read);

private:
    enum class Step
    {
        Idle,
        Targets,
        Hint,
        UriList,
        Text
    };

    X11SelectionReader(xcb_connection_t *connection, quint32 window);
    quint32 atom(const char *name);
    quint32 currentOwner();
    QByteArray atomName(quint32 atom);
    void request(quint32 target, Step step);
    bool readProperty(quint32 *type, QByteArray *data);
    void received(quint32 type, const QByteArray &data);
    void chooseText();
    void finish(const ClipboardRead &read);

    xcb_connection_t *m_connection;
    quint32 m_window;
    quint32 m_clipboard = 0, m_incr = 0, m_property = 0;
    Step m_step = Step::Idle;
    quint32 m_owner = 0;     // the owner the running read asks
    quint32 m_requested = 0; // the target asked for
    bool m_receivingParts = false;
    quint32 m_partsType = 0;
    QByteArray m_parts;
    QByteArrayList m_targets;
    QHash<QByteArray, quint32> m_atoms;
    QHash<quint32, QByteArray> m_names;
    QTimer m_timeout;
};
