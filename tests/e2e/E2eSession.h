#pragma once

#include "QuilletProcess.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>

// Failed comparisons of stored values and pasted bytes show them.
namespace QTest {
template <> inline char *toString(const std::optional<QString> &value)
{
    return value ? toString(*value) : qstrdup("nothing");
}
template <> inline char *toString(const std::optional<QByteArray> &value)
{
    return value ? toString(*value) : qstrdup("nothing");
}
} // namespace QTest

struct xcb_connection_t;

// A throwaway X session for one test program: Xvfb, a window manager, a tray
// host, and a HOME of its own. Runs the built program and the X tools in it.
class E2eSession
{
public:
    // How long a test waits for the program to react. A passing test never
    // waits it out; a loaded machine needs far more than an idle one.
    static constexpr int reactionMs = 20000;

    explicit E2eSession(bool withTray = true);
    // Starts a tray host now, as a panel that comes up late would, and waits
    // until programs can find it.
    bool startTray();
    ~E2eSession();

    bool isUp() const { return m_up; }
    // A fresh HOME and data folders for the next run of the program.
    void newProfile();
    QString display() const { return m_display; }
    // HOME of the profile the next start uses.
    QString home() const { return m_home; }
    QProcessEnvironment environment() const { return m_env; }
    // For every program started in the session from now on.
    void setEnvironmentValue(const QString &name, const QString &value)
    {
        m_env.insert(name, value);
    }
    QString storePath() const;

    // What one test leaves behind must not reach the next: ends the program
    // and every copy, releases keys and buttons still down, and waits until
    // the clipboard has no owner.
    bool reset();

    // Starts the program and waits until its start-up has finished.
    bool startQuillet(const QStringList &args = {});
    // The two halves of it: starting the process, and waiting for the end of
    // its start-up.
    bool launchQuillet(const QStringList &args = {});
    bool waitUntilQuilletReady();
    // After reset(), a fresh profile and a started program that has filed
    // "first": every case starts from the same history. The first text after
    // start-up is filed but not written back, so its copy (returned) keeps the
    // clipboard. Null when that fails.
    QProcess *startWithFirstTextFiled();
    void stopQuillet();
    void killQuillet();
    QProcess *quillet() const { return m_quillet.process(); }
    // Everything the program has said on standard error since it started.
    QByteArray quilletLog() { return m_quillet.log(); }
    // How often the program has acted on the clipboard as it is and found
    // nothing more to do: it then sleeps until the clipboard changes.
    int timesSettled() { return m_quillet.timesSettled(); }

    // Another program copies: xclip offers the bytes in the foreground and
    // exits as soon as another program takes the clipboard.
    QProcess *copyWithXclip(const QByteArray &bytes, const QString &target = QString());
    // A program offers a text with extra formats (FORMAT=VALUE) and reports
    // the program's requests (timesAsked).
    QProcess *offer(const QString &text, const QStringList &formats);
    // Starts an owner of the tests' own that reports like offer_clipboard and
    // waits until it holds the clipboard.
    QProcess *startOwner(const QString &program, const QStringList &args);
    // Copies a text and waits until the program has filed it as the current
    // entry. Whatever the program read before, the next text it files is
    // then treated as usual. Null when it is not filed in time.
    QProcess *settleClipboard(const QByteArray &text);
    std::optional<QByteArray> pasteWithXclip(const QString &target = QString());
    QStringList clipboardTargets();

    // Whether the copy still owns the clipboard, as the server sees it.
    bool holdsClipboard(QProcess *copy);
    bool quilletHoldsClipboard();
    // How often the program has asked an offer's owner for the target.
    int timesAsked(QProcess *offer, const QByteArray &target);

    // A run of a tool in the session, with its standard output.
    QByteArray run(const QString &program, const QStringList &args, int *exitCode = nullptr);

    struct Window
    {
        QString id;
        QString name;
        QString className;
        QRect geometry; // absolute, client area
    };
    // Every window of the session whose class is the given one.
    QList<Window> windowsOfClass(const QString &className);
    // Quillet's first window that matches, by its place and title.
    std::optional<Window>
    findWindow(const std::function<bool(const QRect &, const QString &)> &match);
    std::optional<Window> trayIcon();
    std::optional<Window> mainWindow();
    // The tray menu: a popup window of its own.
    std::optional<Window> trayMenu();
    // Whether the window is there and mapped.
    bool isShown(const std::optional<Window> &window) { return window && isViewable(window->id); }
    bool isViewable(const QString &id);
    // Whether the program's tray icon is mapped, asked straight of the X
    // server: quick enough to poll every millisecond without another process.
    bool trayIconViewable();
    void click(const QPoint &at, int button = 1);
    // Clicks the tray icon until done() holds: on a busy machine a click can
    // reach the tray before the icon is ready for it. False when it never does.
    bool clickTrayIconUntil(int button, const std::function<bool()> &done);
    // Clicks one point after the other in a single run: the program gets the
    // clicks in this order, each handled before the next.
    void click(const QList<QPoint> &points);
    // Keys to the window, or without one to whichever has the keyboard.
    void key(const QString &keys, const QString &window = QString());
    // Writes values into the store before the program starts.
    void seed(const QString &section, const QString &key, const QString &value);

    // A stored value read straight from the database, or nothing.
    std::optional<QString> storedValue(const QString &section, const QString &key);
    QStringList allStoredValues();

private:
    QProcess *startProcess(const QString &program, const QStringList &args,
                           bool silenceErrors = false);
    QProcess *startCopy(const QString &program, const QStringList &args);
    void endCopies();
    void readReports(QProcess *offer);
    QByteArray queryStore(const QString &sql);

    quint32 atom(const char *name);
    quint32 selectionOwner(const char *selection);
    quint32 clipboardOwner();
    quint32 focusedWindow();
    bool isQuilletWindow(quint32 window);
    QList<quint8> keysDown();
    QList<int> buttonsDown();
    void releaseInput();

    QTemporaryDir m_root;
    QString m_home;
    int m_profiles = 0;
    QString m_display;
    QProcessEnvironment m_env;
    bool m_up = false;
    xcb_connection_t *m_x = nullptr;
    QHash<QByteArray, quint32> m_atoms;
    QuilletProcess m_quillet;
    std::optional<quint32> m_quilletClient; // its windows' resource base
    QList<QProcess *> m_helpers;            // Xvfb, window manager, tray
    QList<QProcess *> m_copies;             // programs that copy
    QHash<QProcess *, quint32> m_owners;    // a copy's window that owned the clipboard
    struct Request
    {
        QByteArray target;
        quint32 requestor;
    };
    QHash<QProcess *, QList<Request>> m_requests;
};
