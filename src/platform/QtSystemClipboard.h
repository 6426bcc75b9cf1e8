#pragma once

#include "SystemClipboard.h"

#include <QDeadlineTimer>
#include <QObject>

class QClipboard;
class QMimeData;

// The CLIPBOARD selection through QClipboard, plain text only. A password
// manager's secret and files copied in a file manager count as no text: the
// first must never be filed, the second would lose its meaning as plain text.
class QtSystemClipboard : public QObject, public SystemClipboard
{
    Q_OBJECT
public:
    explicit QtSystemClipboard(QClipboard *clipboard, QObject *parent = nullptr);

    ClipboardRead readText() override;
    bool clear() override;
    bool writeText(const QString &text) override;

    // What a read of this content gives; public for the tests.
    static ClipboardRead classify(const QMimeData *data);

    static constexpr int slowReadMs = 1000;
    static constexpr int readPauseMs = 10000;

private:
    bool ownsSelectionOnX();
    void retryWrite();

    QClipboard *m_clipboard;
    // After a slow read, reads pause until the clipboard changes hands or a
    // while has passed, so an owner that does not answer cannot stall the
    // program every poll.
    QDeadlineTimer m_readPause;
    QString m_pendingText;
    bool m_retryPending = false;
    bool m_retryWanted = false;
    int m_retries = 0;
    quint32 m_clipboardAtom = 0; // X's atom for CLIPBOARD, once known
};
