#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Puts a text on the clipboard, and asks again when X ignored the request:
// Qt stamps it with the last server time it saw, older than another
// program's copy it has already been told of. A copy elsewhere that the
// write did not know of wins: once the clipboard has changed hands after the
// write was decided, the write gives up instead of undoing the newer copy.
class ClipboardWriter : public QObject
{
    Q_OBJECT
public:
    // What a write needs from the window system; X times are in ms.
    class Selection
    {
    public:
        virtual ~Selection() = default;
        // Asks for the clipboard with the text; false when X ignored it.
        virtual bool take(const QString &text) = 0;
        // The owner X names now, 0 for none.
        virtual quint32 owner() = 0;
        virtual bool isOurs(quint32 window) = 0;
    };

    static constexpr int maxRetries = 5;

    explicit ClipboardWriter(Selection &selection, QObject *parent = nullptr);

    void write(const QString &text);
    // A clear must not let a retry bring an older text back.
    void cancel();
    bool isRetrying() const { return m_wanted; }
    // The clipboard changed hands at the X time given (the time the new owner
    // set), as the event loop reports it.
    void ownerChanged(quint32 owner, quint32 time);

private:
    void retry();
    void giveUp(const char *why);

    Selection &m_selection;
    QString m_text;
    bool m_wanted = false;
    int m_retries = 0;
    // The latest change of owner reported, and the one the write was decided on.
    quint32 m_seenOwner = 0, m_seenTime = 0;
    quint32 m_decidedOwner = 0, m_decidedTime = 0;
    QTimer m_timer;
};
