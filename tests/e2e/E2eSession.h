#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

// A throwaway X session for one test program: Xvfb, a window manager, a tray
// host, and a HOME of its own. Runs the built program and the X tools in it.
class E2eSession
{
public:
    explicit E2eSession(bool withTray = true);
    // Starts a tray host now, as a panel that comes up late would.
    void startTray();
    ~E2eSession();

    bool isUp() const { return m_up; }
    // A fresh HOME and data folders for the next run of the program.
    void newProfile();
    QString display() const { return m_display; }
    QProcessEnvironment environment() const { return m_env; }
    QString storePath() const;

    bool startQuillet();
    void stopQuillet();
    void killQuillet();
    QProcess *quillet() const { return m_quillet.get(); }

    // Another program copies: xclip offers the bytes in the foreground and
    // exits as soon as another program takes the clipboard.
    QProcess *copyWithXclip(const QByteArray &bytes, const QString &target = QString());
    // A program offers a text with extra formats (FORMAT=VALUE).
    QProcess *offer(const QString &text, const QStringList &formats);
    std::optional<QByteArray> pasteWithXclip(const QString &target = QString());
    QStringList clipboardTargets();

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
    bool isViewable(const QString &id);
    void click(const QPoint &at, int button = 1);
    void key(const QString &keys, const QString &window = QString());
    // Writes values into the store before the program starts.
    void seed(const QString &section, const QString &key, const QString &value);

    // A stored value read straight from the database, or nothing.
    std::optional<QString> storedValue(const QString &section, const QString &key);
    QStringList allStoredValues();

private:
    QProcess *startProcess(const QString &program, const QStringList &args,
                           bool silenceErrors = false);

    QTemporaryDir m_root;
    QString m_home;
    int m_profiles = 0;
    QString m_display;
    QProcessEnvironment m_env;
    bool m_up = false;
    std::unique_ptr<QProcess> m_quillet;
    QList<QProcess *> m_helpers; // Xvfb, window manager, tray, copies
};
