#pragma once

#include "ClipboardWriter.h"
#include "SystemClipboard.h"

#include <QDeadlineTimer>
#include <QObject>
#include <memory>

class QClipboard;
class X11SelectionReader;
class QMimeData;

// The CLIPBOARD selection through QClipboard, plain text only. A password
// manager's secret and files copied in a file manager count as no text: the
// first must never be filed, the second would lose its meaning as plain text.
class QtSystemClipboard : public QObject, public SystemClipboard, private ClipboardWriter::Selection
{
    Q_OBJECT
public:
    explicit QtSystemClipboard(QClipboard *clipboard, QObject *parent = nullptr);
    ~QtSystemClipboard() override;

    ClipboardRead readText() override;
    bool clear() override;
    bool writeText(const QString &text) override;
    bool hasNoOwner() override;
    // On X11 with XFixes: every change of owner is announced.
    bool reportsChanges() const override;

    // What a read of this content gives; public for the tests.
    static ClipboardRead classify(const QMimeData *data);

    static constexpr int slowReadMs = 1000;
    static constexpr int readPauseMs = 10000;
    static constexpr int foreignReadFreshMs = 2000;

private:
    bool ownsSelectionOnX();
    bool take(const QString &text) override;
    quint32 owner() override;
    bool isOurs(quint32 window) override;

    QClipboard *m_clipboard;
    // What this program last put on the clipboard.
    QString m_ownText;
    // Another program's clipboard is read without blocking where X11 allows:
    // a poll gets the answer of a read the previous poll started, valid as
    // long as the clipboard has not changed hands since.
    std::unique_ptr<X11SelectionReader> m_reader;
    ClipboardRead m_foreignRead;
    quint64 m_generation = 0;       // counts changes of the clipboard's owner
    quint64 m_readGeneration = 0;   // the one the running read started in
    quint64 m_resultGeneration = 0; // the one m_foreignRead belongs to
    bool m_haveForeignRead = false;
    QDeadlineTimer m_foreignReadFresh; // in case a change of owner goes unreported
    ClipboardRead readWithoutBlocking();
    // The clipboard changed hands: what was read belongs to the last owner.
    void forgetRead();
    void readFinished(const ClipboardRead &read);
    ClipboardRead readBlocking();

    // After a slow read, reads pause until the clipboard changes hands or a
    // while has passed, so an owner that does not answer cannot stall the
    // program every poll.
    QDeadlineTimer m_readPause;
    // An owner that offered too much is not read again until the clipboard
    // changes hands or a while has passed.
    quint64 m_refusedGeneration = 0;
    QDeadlineTimer m_refusedPause;
    ClipboardWriter m_writer;
};
