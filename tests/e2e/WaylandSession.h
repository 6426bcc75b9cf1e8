#pragma once

#include "QuilletProcess.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

// A throwaway Wayland session for one test program: a headless compositor
// with an X server beside it (XWayland for sway), run by an unprivileged user
// as on a desktop, and a HOME of its own. Runs the built program as that user; other programs copy
// and paste with wl-copy and wl-paste.
class WaylandSession
{
public:
    enum class Compositor
    {
        Sway,   // offers data control (zwlr_data_control_manager_v1)
        Weston, // offers none; X11 programs run on an Xvfb beside it
    };
    static constexpr int reactionMs = 20000;

    // The tools the session needs that are not installed; empty when all are.
    static QStringList missingTools(Compositor compositor);

    explicit WaylandSession(Compositor compositor = Compositor::Sway);
    ~WaylandSession();

    bool isUp() const { return m_up; }
    // The compositor's own account of why it did not come up.
    QByteArray compositorLog() const;
    QString x11Display() const { return m_x11Display; }

    // A fresh HOME and data folders for the next run of the program.
    void newProfile();
    // Ends the program and every copy, and empties the selection.
    bool reset();
    bool startQuillet(const QStringList &args = {});
    void stopQuillet();
    void killQuillet();
    QProcess *quillet() const { return m_quillet.process(); }
    // Everything the program has said on standard error since it started.
    QByteArray quilletLog();
    // After reset(), a fresh profile and a started program that has filed
    // "first"; its copy keeps the selection (returned). Null when that fails.
    QProcess *startWithFirstTextFiled();

    // wl-copy in the foreground: it serves the text until another program
    // takes the selection, then ends. Returns once the selection is its own.
    QProcess *wlCopy(const QByteArray &bytes, const QStringList &options = {});
    // Copies a text and waits until the program has filed it.
    QProcess *settleSelection(const QByteArray &text);
    std::optional<QByteArray> wlPaste(const QString &type = QString());
    QStringList offeredTypes();
    // The tests' own client offers the content in several types at once
    // (TYPE=VALUE); returns once the selection is its own.
    QProcess *offer(const QStringList &typeValues);
    // An X11 program copies, on XWayland.
    QProcess *copyWithXclip(const QByteArray &bytes);
    // The types the offer has been asked for so far, in order.
    QByteArrayList askedTypes(QProcess *offer);
    // How long the offer held the selection before another program took
    // it, as the offer measured it; nothing while it holds it.
    std::optional<double> heldForMs(QProcess *offer);

    // Quillet's main window on XWayland while it is shown: its client area.
    std::optional<QRect> shownMainWindow();
    // Its X window id, shown or not; empty before it exists.
    QString mainWindowId();
    void click(const QPoint &at);

    std::optional<QString> storedValue(const QString &section, const QString &key);
    QStringList allStoredValues();
    QString storePath() const;

    // A run of a program in the session as the session's user.
    QByteArray runAsUser(const QString &program, const QStringList &args, int *exitCode = nullptr);

private:
    QProcess *startAsUser(const QString &program, const QStringList &args,
                          bool silenceErrors = false);
    QStringList userCommand(const QString &program, const QStringList &args) const;
    void giveToUser(const QString &path) const;
    void endCopies();
    void readReports(QProcess *offer);
    std::optional<QRect> findMainWindow(bool shownOnly, QString *id);

    QString startXvfb();

    QTemporaryDir m_root;
    QString m_home;
    int m_profiles = 0;
    QString m_waylandSocket; // absolute path
    QString m_x11Display;
    QProcessEnvironment m_env;
    bool m_up = false;
    std::unique_ptr<QProcess> m_compositorProcess;
    std::unique_ptr<QProcess> m_xvfb;
    QuilletProcess m_quillet;
    QList<QProcess *> m_copies;
    QHash<QProcess *, QByteArrayList> m_asked;
    QHash<QProcess *, double> m_heldFor;
};
