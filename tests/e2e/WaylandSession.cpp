/*
 * Builds a headless Wayland session for the end-to-end tests. It runs a sway or weston compositor
 * in a private runtime folder, with an X display beside it (sway's XWayland, or an Xvfb of its own
 * under weston), and gives each run of the program a fresh profile. Tools that share files with
 * the program run through userCommand, which drops to nobody under root, and giveToUser hands
 * folders to that user. Copies and offers stay in m_copies until endCopies() or reset() kills
 * them. The program's clipboard state is watched from outside with wl-paste, and its stored
 * entries by reading the settings database with sqlite3.
 */
#include "WaylandSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>
#include <functional>
#include <pwd.h>
#include <unistd.h>

namespace {

// The compositor and XWayland coming up.
constexpr int setUpMs = 20000;

// Compositors refuse to run as root: as root the session runs as nobody,
// which any test user can reach.
bool runsAsRoot()
{
    return ::geteuid() == 0;
}

} // namespace

// Reports the tools absent from PATH, so a test can skip instead of failing. Sway needs Xwayland,
// weston needs Xvfb, and setpriv is needed only when running as root.
QStringList WaylandSession::missingTools(Compositor compositor)
{
    QStringList tools{
        compositor == Compositor::Sway ? QStringLiteral("sway") : QStringLiteral("weston"),
        compositor == Compositor::Sway ? QStringLiteral("Xwayland") : QStringLiteral("Xvfb"),
        QStringLiteral("wl-copy"), QStringLiteral("wl-paste"), QStringLiteral("sqlite3")};
    if (runsAsRoot())
        tools << QStringLiteral("setpriv");
    QStringList missing;
    for (const QString &tool : std::as_const(tools)) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    }
    return missing;
}

WaylandSession::WaylandSession(Compositor compositor)
{
    // With no temporary root, m_up stays false and reset() refuses every later request.
    if (!m_root.isValid())
        return;
    // The session's user must reach the folders the test makes.
    QFile::setPermissions(m_root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                             QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                             QFileDevice::ExeGroup);
    m_env = QProcessEnvironment::systemEnvironment();
    // Drops what the desktop running the tests exported, so no tool reaches that desktop's
    // compositor, X server or session bus.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE",
                             "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM", "SWAYSOCK"})
        m_env.remove(QString::fromLatin1(name));

    const QString runtime = m_root.path() + QStringLiteral("/compositor");
    QDir().mkpath(runtime);
    // The compositor's runtime folder is private to its owner and then handed to the session's
    // user.
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    giveToUser(runtime);
    QProcessEnvironment env = m_env;
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("HOME"), runtime);
    const QString displays = runtime + QStringLiteral("/displays");
    const QString log = runtime + QStringLiteral("/compositor.log");
    QStringList command;
    if (compositor == Compositor::Sway) {
        // wlroots settings: the headless backend, a software renderer and no input devices.
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        const QString config = runtime + QStringLiteral("/config");
        QFile file(config);
        // If the config cannot be written, m_up stays false.
        if (!file.open(QIODevice::WriteOnly))
            return;
        // XWayland starts at once, and the displays are written where the
        // test finds them.
        file.write("xwayland force\n"
                   "exec sh -c 'echo \"$WAYLAND_DISPLAY $DISPLAY\" > " +
                   displays.toLocal8Bit() + ".part && mv " + displays.toLocal8Bit() + ".part " +
                   displays.toLocal8Bit() + "'\n");
        file.close();
        giveToUser(config);
        command = userCommand(QStringLiteral("sway"), {QStringLiteral("-c"), config});
    } else {
        // Weston's XWayland loses its connection as soon as an X program
        // copies on a headless weston, which has no seat: the X side of this
        // session is an Xvfb of its own instead, as good for the X11 path.
        command = userCommand(QStringLiteral("weston"),
                              {QStringLiteral("--backend=headless-backend.so"),
                               QStringLiteral("--socket=wayland-quillet"),
                               QStringLiteral("--idle-time=0"), QStringLiteral("--log=") + log});
    }
    m_compositorProcess = std::make_unique<QProcess>();
    m_compositorProcess->setProcessEnvironment(env);
    // Both streams go into one ".out" file, which compositorLog() reads back.
    m_compositorProcess->setStandardOutputFile(log + QStringLiteral(".out"));
    m_compositorProcess->setStandardErrorFile(log + QStringLiteral(".out"));
    m_compositorProcess->start(command.first(), command.mid(1));
    if (!m_compositorProcess->waitForStarted(setUpMs))
        return;

    QString wayland, x11;
    // If the compositor exits, the wait ends at once with x11 empty, and the constructor returns
    // with m_up false. Under sway the file holds something like "wayland-1 :0\n": two words, with
    // the newline trimmed from the second. Under weston, Xvfb starts only once the compositor's
    // socket exists.
    waitUntil(
        [&] {
            if (m_compositorProcess->state() == QProcess::NotRunning)
                return true;
            if (compositor == Compositor::Sway) {
                QFile file(displays);
                if (!file.open(QIODevice::ReadOnly))
                    return false;
                const QStringList words =
                    QString::fromLocal8Bit(file.readAll()).split(u' ', Qt::SkipEmptyParts);
                if (words.size() == 2) {
                    wayland = words.at(0);
                    x11 = words.at(1).trimmed();
                }
            } else if (QFile::exists(runtime + QStringLiteral("/wayland-quillet"))) {
                wayland = QStringLiteral("wayland-quillet");
                x11 = startXvfb();
            }
            return !x11.isEmpty();
        },
        setUpMs);
    if (x11.isEmpty())
        return;
    // An absolute socket path is needed because newProfile() below points XDG_RUNTIME_DIR at the
    // profile's own runtime folder, where a bare socket name would not resolve.
    m_waylandSocket = runtime + u'/' + wayland;
    m_x11Display = x11;
    m_env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_waylandSocket);
    m_env.insert(QStringLiteral("DISPLAY"), m_x11Display);
    // The windows stay on XWayland: the program chooses so on a Wayland
    // session, and the test says it outright.
    m_env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    newProfile();
    // The session counts as up only once the socket file exists.
    m_up = waitUntil([&] { return QFile::exists(m_waylandSocket); }, setUpMs);
}

// "-displayfd 1" lets Xvfb pick a free display number and print it on standard output. A printed
// "99" becomes ":99". The result is empty if Xvfb ends or stays silent until the deadline.
QString WaylandSession::startXvfb()
{
    const QStringList command =
        userCommand(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    m_xvfb = std::make_unique<QProcess>();
    m_xvfb->setProcessEnvironment(m_env);
    m_xvfb->setStandardErrorFile(QProcess::nullDevice());
    m_xvfb->start(command.first(), command.mid(1));
    // Xvfb names the display once it accepts clients.
    waitUntil([&] { return m_xvfb->canReadLine() || m_xvfb->state() == QProcess::NotRunning; },
              setUpMs);
    const QByteArray number = m_xvfb->readLine().trimmed();
    return number.isEmpty() ? QString() : u':' + QString::fromLatin1(number);
}

// The program and the copies end first, then Xvfb and the compositor, so clients go before the
// servers they use.
WaylandSession::~WaylandSession()
{
    killQuillet();
    endCopies();
    for (QProcess *p : {m_xvfb.get(), m_compositorProcess.get()}) {
        if (!p || p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
}

QByteArray WaylandSession::compositorLog() const
{
    QFile file(m_root.path() + QStringLiteral("/compositor/compositor.log.out"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList WaylandSession::userCommand(const QString &program, const QStringList &args) const
{
    // Under root, the tool runs as nobody:nogroup with no extra groups. For example, "sway -c cfg"
    // becomes "setpriv --reuid=nobody --regid=nogroup --clear-groups -- sway -c cfg". Otherwise
    // the command is unchanged.
    if (!runsAsRoot())
        return QStringList{program} + args;
    return QStringList{QStringLiteral("setpriv"),
                       QStringLiteral("--reuid=nobody"),
                       QStringLiteral("--regid=nogroup"),
                       QStringLiteral("--clear-groups"),
                       QStringLiteral("--"),
                       program} +
           args;
}

void WaylandSession::giveToUser(const QString &path) const
{
    if (!runsAsRoot())
        return;
    // If there is no such user, or chown fails, the path keeps its owner.
    if (const passwd *user = ::getpwnam("nobody"))
        (void)::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid);
}

void WaylandSession::newProfile()
{
    // Each call makes a new numbered folder (profile1, profile2, …) instead of emptying the old
    // one. The environment changes reach only processes started afterwards.
    m_home = m_root.path() + QStringLiteral("/profile%1").arg(++m_profiles);
    for (const char *sub : {"", "/data", "/config", "/runtime"}) {
        const QString path = m_home + QString::fromLatin1(sub);
        QDir().mkpath(path);
        giveToUser(path);
    }
    // The profile's runtime folder is made private to its owner.
    QFile::setPermissions(m_home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_env.insert(QStringLiteral("HOME"), m_home);
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/data"));
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/config"));
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home + QStringLiteral("/runtime"));
}

QString WaylandSession::storePath() const
{
    // The path follows the XDG_DATA_HOME that newProfile() set.
    return m_home + QStringLiteral("/data/Quillet/settings.sqlite");
}

QProcess *WaylandSession::copyWithXclip(const QByteArray &bytes)
{
    // xclip is an X client: it copies through DISPLAY, runs as the session's user, and its errors
    // are silenced.
    QProcess *p = startAsUser(QStringLiteral("xclip"),
                              {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                               QStringLiteral("clipboard"), QStringLiteral("-i")},
                              true);
    // Closing its input ends the bytes to copy, and xclip then starts offering them.
    p->write(bytes);
    p->closeWriteChannel();
    return p;
}

QProcess *WaylandSession::startAsUser(const QString &program, const QStringList &args,
                                      bool silenceErrors)
{
    const QStringList command = userCommand(program, args);
    // The process is owned through m_copies and deleted in endCopies(); callers must not delete
    // it.
    auto *p = new QProcess;
    p->setProcessEnvironment(m_env);
    if (silenceErrors)
        p->setStandardErrorFile(QProcess::nullDevice());
    else
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(command.first(), command.mid(1));
    p->waitForStarted(5000);
    m_copies.append(p);
    return p;
}

QByteArray WaylandSession::runAsUser(const QString &program, const QStringList &args, int *exitCode)
{
    const QStringList command = userCommand(program, args);
    QProcess p;
    p.setProcessEnvironment(m_env);
    p.start(command.first(), command.mid(1));
    p.waitForStarted(5000);
    // Closing input keeps a tool that reads standard input from waiting forever. A crashed or
    // killed run reports exit code -1.
    p.closeWriteChannel();
    if (!p.waitForFinished(20000))
        p.kill();
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

void WaylandSession::endCopies()
{
    // Copies are killed, not terminated. The report tables are keyed by these pointers, so they
    // are cleared with them; a new process at a reused address cannot then inherit old reports.
    for (QProcess *p : std::as_const(m_copies)) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
        delete p;
    }
    m_copies.clear();
    m_asked.clear();
    m_heldFor.clear();
}

bool WaylandSession::reset()
{
    // Returns false when the session is down, or when the selection still offers types after the
    // wait.
    if (!m_up)
        return false;
    killQuillet();
    endCopies();
    runAsUser(QStringLiteral("wl-copy"), {QStringLiteral("--clear")});
    return waitUntil([&] { return offeredTypes().isEmpty(); }, setUpMs);
}

bool WaylandSession::startQuillet(const QStringList &args)
{
    // QUILLET_E2E_BINARY, when set, replaces the built path. The program runs as the same user as
    // sqlite3, so the database and its side files share one owner.
    return m_quillet.launch(userCommand(qEnvironmentVariable("QUILLET_E2E_BINARY",
                                                             QStringLiteral(QUILLET_BINARY)),
                                        args),
                            m_env) &&
           m_quillet.waitUntilReady(setUpMs);
}

QByteArray WaylandSession::quilletLog()
{
    return m_quillet.log();
}

void WaylandSession::stopQuillet()
{
    m_quillet.stop();
}

void WaylandSession::killQuillet()
{
    m_quillet.kill();
}

QProcess *WaylandSession::startWithFirstTextFiled()
{
    // The old program ends before its HOME is replaced. The fresh program must be running before
    // "first" is copied, so that it files that text.
    if (!reset())
        return nullptr;
    newProfile();
    if (!startQuillet())
        return nullptr;
    return settleSelection("first");
}

QProcess *WaylandSession::wlCopy(const QByteArray &bytes, const QStringList &options)
{
    // wl-copy only reaches the compositor; who runs it does not matter.
    auto *p = new QProcess;
    p->setProcessEnvironment(m_env);
    p->setStandardErrorFile(QProcess::nullDevice());
    // "--foreground" keeps wl-copy running while it holds the selection, so its exit shows that
    // another client took the selection.
    p->start(QStringLiteral("wl-copy"), QStringList{QStringLiteral("--foreground")} + options);
    p->waitForStarted(5000);
    m_copies.append(p);
    p->write(bytes);
    p->closeWriteChannel();
    // It holds the selection once wl-paste gets its bytes; a program that
    // takes the selection at once ends it instead.
    const QByteArray sample = bytes.left(64);
    // The type is the word after "--type"; the options must then contain a value after it.
    const QString type = options.contains(QStringLiteral("--type"))
                             ? options.at(options.indexOf(QStringLiteral("--type")) + 1)
                             : QString();
    // Ends when wl-copy has exited, or when a paste of the same type begins with the first 64
    // bytes of the text.
    waitUntil(
        [&] {
            if (p->state() == QProcess::NotRunning)
                return true;
            const auto pasted = wlPaste(type);
            return pasted && pasted->startsWith(sample);
        },
        reactionMs);
    return p;
}

QProcess *WaylandSession::settleSelection(const QByteArray &text)
{
    QProcess *copy = wlCopy(text);
    // Waits until the store's Entry0 under Entries equals the text. On a timeout it returns null,
    // but the copy stays in m_copies either way.
    const std::optional<QString> filed(QString::fromUtf8(text));
    const bool settled = waitUntil(
        [&] { return storedValue(QStringLiteral("Entries"), QStringLiteral("Entry0")) == filed; },
        reactionMs);
    return settled ? copy : nullptr;
}

std::optional<QByteArray> WaylandSession::wlPaste(const QString &type)
{
    QStringList args{QStringLiteral("--no-newline")};
    // An empty type lets wl-paste choose the type itself.
    if (!type.isEmpty())
        args << QStringLiteral("--type") << type;
    QProcess p;
    p.setProcessEnvironment(m_env);
    p.start(QStringLiteral("wl-paste"), args);
    p.waitForStarted(5000);
    p.closeWriteChannel();
    // A large text arrives while it is being read.
    QByteArray out;
    QDeadlineTimer deadline(20000);
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        return std::nullopt;
    }
    out += p.readAllStandardOutput();
    // A failed or killed wl-paste gives nothing, while an empty text that pasted fine gives an
    // empty array.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return out;
}

QStringList WaylandSession::offeredTypes()
{
    QProcess p;
    p.setProcessEnvironment(m_env);
    p.start(QStringLiteral("wl-paste"), {QStringLiteral("--list-types")});
    p.waitForStarted(5000);
    if (!p.waitForFinished(10000))
        p.kill();
    // One type per line. A failing wl-paste prints nothing, which gives an empty list, and reset()
    // takes that as a cleared selection.
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QProcess *WaylandSession::offer(const QStringList &typeValues)
{
    auto *p = new QProcess;
    p->setProcessEnvironment(m_env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral(WAYLAND_OFFER_BINARY), typeValues);
    p->waitForStarted(5000);
    m_copies.append(p);
    // Waits until the helper reports "offered", which puts an empty list in m_asked, or until it
    // exits.
    waitUntil(
        [&] {
            readReports(p);
            return m_asked.contains(p) || p->state() == QProcess::NotRunning;
        },
        reactionMs);
    return p;
}

void WaylandSession::readReports(QProcess *offer)
{
    // Only whole lines are read. "offered" adds an empty list once, "asked T" appends T, and
    // "cancelled N" stores N as the milliseconds it held the selection. Any other line is ignored.
    while (offer->canReadLine()) {
        const QByteArray line = offer->readLine().trimmed();
        if (line == "offered" && !m_asked.contains(offer))
            m_asked.insert(offer, {});
        else if (line.startsWith("asked "))
            m_asked[offer].append(line.mid(6));
        else if (line.startsWith("cancelled "))
            m_heldFor.insert(offer, line.mid(10).toDouble());
    }
}

QByteArrayList WaylandSession::askedTypes(QProcess *offer)
{
    readReports(offer);
    return m_asked.value(offer);
}

std::optional<double> WaylandSession::heldForMs(QProcess *offer)
{
    readReports(offer);
    // There is nothing to report until a "cancelled" line has been read.
    if (!m_heldFor.contains(offer))
        return std::nullopt;
    return m_heldFor.value(offer);
}

std::optional<QString> WaylandSession::storedValue(const QString &section, const QString &key)
{
    if (!QFile::exists(storePath()))
        return std::nullopt;
    // As the program's user: the database's side files must stay its own.
    const QString sql = QStringLiteral("SELECT 'v:' || hex(CAST(value AS BLOB)) FROM settings "
                                       "WHERE section = '%1' AND key = '%2';")
                            .arg(section, key);
    const QByteArray out =
        runAsUser(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), QStringLiteral("-cmd"),
                                              QStringLiteral(".timeout 5000"), storePath(), sql})
            .trimmed();
    if (!out.startsWith("v:"))
        return std::nullopt;
    return QString::fromUtf8(QByteArray::fromHex(out.mid(2)));
}

QStringList WaylandSession::allStoredValues()
{
    const QByteArray out = runAsUser(
        QStringLiteral("sqlite3"),
        {QStringLiteral("-readonly"), QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"),
         storePath(), QStringLiteral("SELECT hex(CAST(value AS BLOB)) FROM settings;")});
    QStringList values;
    // Each output line holds one value in hex.
    for (const QByteArray &line : out.split('\n'))
        values.append(QString::fromUtf8(QByteArray::fromHex(line.trimmed())));
    return values;
}

std::optional<QRect> WaylandSession::shownMainWindow()
{
    return findMainWindow(true, nullptr);
}

QString WaylandSession::mainWindowId()
{
    QString id;
    findMainWindow(false, &id);
    return id;
}

std::optional<QRect> WaylandSession::findMainWindow(bool shownOnly, QString *id)
{
    // Lines like: 0x600006 "Quillet": ("quillet" "Quillet")  360x300+0+0  +460+362
    static const QRegularExpression line(QStringLiteral(
        R"re((0x[0-9a-f]+) "Quillet": \("quillet" "[^"]*"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))re"));
    const QString tree = QString::fromUtf8(
        runAsUser(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}));
    for (const QString &text : tree.split(u'\n')) {
        const auto m = line.match(text);
        // Windows 300 px wide or narrower are skipped, and the first wider match in tree order is
        // returned.
        if (!m.hasMatch() || m.captured(2).toInt() <= 300)
            continue;
        // Only when shown windows are asked for, a second xwininfo checks that the candidate is
        // mapped.
        if (shownOnly &&
            !runAsUser(QStringLiteral("xwininfo"), {QStringLiteral("-id"), m.captured(1)})
                 .contains("IsViewable"))
            continue;
        if (id)
            *id = m.captured(1);
        return QRect(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(),
                     m.captured(3).toInt());
    }
    return std::nullopt;
}

void WaylandSession::click(const QPoint &at)
{
    // The pointer moves and button 1 is clicked through the X display, so only X windows receive
    // the click.
    runAsUser(QStringLiteral("xdotool"),
              {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
               QStringLiteral("click"), QStringLiteral("1")});
}
