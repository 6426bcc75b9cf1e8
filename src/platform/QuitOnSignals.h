#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the event loop on SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C
// in a terminal) so that the program shuts down as "E&xit Quillet" does: the
// tray icon goes away and a clipboard manager can take the current text over.
// The handler only writes a byte to a pipe; the quit runs on the event loop.
class QuitOnSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitOnSignals(QObject *parent = nullptr);
    ~QuitOnSignals() override;

private:
    QSocketNotifier *m_notifier = nullptr;
};
