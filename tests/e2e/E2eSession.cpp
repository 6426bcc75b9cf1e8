/*
 * Runs a private X session for end-to-end tests and drives the program under test through it. The
 * constructor gives the session a fresh profile directory, starts Xvfb on a display of its own,
 * connects over XCB, starts openbox and waits for it, then optionally starts trayer. Helper
 * processes sit in m_helpers and end in reverse order on destruction. Clipboard owners started
 * through startCopy sit in m_copies, with the windows they own in m_owners and their reported
 * requests in m_requests, and endCopies clears all three together. Window queries use xwininfo or
 * XCB, input uses xdotool, and the settings store is read with the sqlite3 shell.
 */
#include "E2eSession.h"

#include "PersistedValues.h"
#include "SqliteSettingsStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <xcb/xcb.h>

namespace {

// Xvfb, the window manager or the tray coming up.
constexpr int setUpMs = 20000;

// Owns an XCB reply, which must be released with free. A failed request returns null, which gives
// an empty pointer that callers test before use.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T *r)
{
    return Reply<T>(r, &std::free);
}

} // namespace

E2eSession::E2eSession(bool withTray)
{
    // The environment is prepared before any helper starts, so every process started below
    // inherits the profile directories and the X-only settings.
    m_env = QProcessEnvironment::systemEnvironment();
    newProfile();
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Without a session bus Qt uses the XEmbed tray, which trayer hosts.
    m_env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_env.remove(QStringLiteral("XDG_SESSION_TYPE"));

    // A display far from the usual numbers. Xvfb names it on -displayfd only
    // once it holds it and accepts clients; when another server has it, this
    // one ends instead, so parallel test programs never share a display.
    for (int attempt = 0; attempt < 20 && m_display.isEmpty(); ++attempt) {
        // bounded(700) yields 0 to 699, so displays run from :200 to :899.
        const QString display =
            QStringLiteral(":%1").arg(200 + int(QRandomGenerator::global()->bounded(700)));
        QProcess *xvfb = startProcess(QStringLiteral("Xvfb"),
                                      {display, QStringLiteral("-displayfd"), QStringLiteral("1"),
                                       QStringLiteral("-screen"), QStringLiteral("0"),
                                       QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                       QStringLiteral("tcp")});
        // Waits until Xvfb writes its display number or exits. An attempt that loses the display
        // ends the server, and the loop tries another number. Failed servers stay in m_helpers and
        // are ended with the rest.
        waitUntil([&] { return xvfb->canReadLine() || xvfb->state() == QProcess::NotRunning; },
                  setUpMs);
        // Xvfb writes the bare number, for example "437", which is compared with ":437" here.
        if (xvfb->canReadLine() &&
            u':' + QString::fromLatin1(xvfb->readLine().trimmed()) == display)
            m_display = display;
    }
    // After 20 failed attempts the constructor returns before connecting or starting a window
    // manager, so m_up is never set true by it.
    if (m_display.isEmpty())
        return;
    m_env.insert(QStringLiteral("DISPLAY"), m_display);
    m_x = xcb_connect(m_display.toLocal8Bit().constData(), nullptr);
    // xcb_connect returns a connection object even on failure. It is kept in m_x and disconnected
    // by the destructor either way.
    if (xcb_connection_has_error(m_x))
        return;

    startProcess(QStringLiteral("openbox"), {});
    // The window manager is ready once it announces itself on the root window.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
    // The check property holds one window id, 4 bytes long. A missing or empty value means the
    // window manager has not set it yet.
    const quint32 check = atom("_NET_SUPPORTING_WM_CHECK");
    m_up = waitUntil(
        [&] {
            auto r = reply(xcb_get_property_reply(
                m_x, xcb_get_property(m_x, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
            return r && xcb_get_property_value_length(r.get()) == 4;
        },
        setUpMs);
    // With a tray requested, the session counts as up only once the tray owns its selection as
    // well.
    if (m_up && withTray)
        m_up = startTray();
}

bool E2eSession::startTray()
{
    // The dock is 120x24 pixels at the bottom right of the 1280x1024 screen, so tray icons end up
    // between x 1160 and 1280 and y 1000 and 1024.
    startProcess(QStringLiteral("trayer"),
                 {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                  QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                  QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
                  QStringLiteral("24"), QStringLiteral("--SetDockType"), QStringLiteral("true")});
    // Programs find the tray by the owner of its manager selection.
    return waitUntil([&] { return selectionOwner("_NET_SYSTEM_TRAY_S0") != 0; }, setUpMs);
}

void E2eSession::newProfile()
{
    // Each call makes a new directory named profileN under the session root, with N counting up
    // from 1. Only processes started after the call see the new HOME and XDG directories, so a
    // program started then finds no earlier settings.
    m_home = m_root.path() + QStringLiteral("/profile%1").arg(++m_profiles);
    const QString home = m_home;
    QDir(home).mkpath(QStringLiteral("data"));
    QDir(home).mkpath(QStringLiteral("config"));
    QDir(home).mkpath(QStringLiteral("runtime"));
    // The runtime directory is limited to its owner, as the XDG base directory rules require for
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_env.insert(QStringLiteral("HOME"), home);
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
}

E2eSession::~E2eSession()
{
    // The program and the clipboard owners end first. The remaining helpers end in reverse start
    // order, so Xvfb, started first, ends last.
    killQuillet();
    endCopies();
    if (m_x)
        xcb_disconnect(m_x);
    for (auto it = m_helpers.rbegin(); it != m_helpers.rend(); ++it) {
        (*it)->terminate();
        // Each helper gets 3 s to end after terminate before it is killed and waited on once more.
        if (!(*it)->waitForFinished(3000)) {
            (*it)->kill();
            (*it)->waitForFinished(3000);
        }
        delete *it;
    }
}

QProcess *E2eSession::startProcess(const QString &program, const QStringList &args,
                                   bool silenceErrors)
{
    // The process has no Qt parent. It is recorded in m_helpers, whose entries the destructor
    // deletes.
    auto *p = new QProcess;
    p->setProcessEnvironment(m_env);
    // With silenceErrors, standard error is discarded; otherwise it goes to the test's own
    // standard error.
    if (silenceErrors)
        p->setStandardErrorFile(QProcess::nullDevice());
    else
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(program, args);
    // A program that fails to start is still recorded and returned, and callers notice through its
    // state.
    p->waitForStarted(5000);
    m_helpers.append(p);
    return p;
}

QProcess *E2eSession::startCopy(const QString &program, const QStringList &args)
{
    // Only xclip's standard error is discarded. The process moves from m_helpers to m_copies, so
    // endCopies can end it between tests while the session's helpers keep running.
    QProcess *p = startProcess(program, args, program == QLatin1String("xclip"));
    m_helpers.removeOne(p);
    m_copies.append(p);
    return p;
}

void E2eSession::endCopies()
{
    // Each copy still running is killed and waited on for up to 5 s. The maps keyed by these
    // processes are cleared with them, so no entry outlives its process.
    for (QProcess *p : std::as_const(m_copies)) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
        delete p;
    }
    m_copies.clear();
    m_owners.clear();
    m_requests.clear();
}

bool E2eSession::reset()
{
    // Without a connection nothing can be checked. Otherwise the program and all clipboard owners
    // end, keys and buttons left down are released, and success needs an ownerless clipboard
    // within setUpMs and no key or button still down.
    if (!m_x)
        return false;
    killQuillet();
    endCopies();
    releaseInput();
    // With every owner gone the clipboard is empty when the program starts.
    const bool empty = waitUntil([&] { return clipboardOwner() == 0; }, setUpMs);
    return empty && keysDown().isEmpty() && buttonsDown().isEmpty();
}

QString E2eSession::storePath() const
{
    return m_home + QStringLiteral("/data/Quillet/settings.sqlite");
}

bool E2eSession::startQuillet(const QStringList &args)
{
    if (!launchQuillet(args))
        return false;
    return waitUntilQuilletReady();
}

bool E2eSession::launchQuillet(const QStringList &args)
{
    // The cached client base is dropped, since a new instance of the program gets a new resource
    // base from the server.
    m_quilletClient.reset();
    // QUILLET_E2E_BINARY runs another build, to compare one with another.
    return m_quillet.launch(
        QStringList{qEnvironmentVariable("QUILLET_E2E_BINARY", QStringLiteral(QUILLET_BINARY))} +
            args,
        m_env);
}

bool E2eSession::waitUntilQuilletReady()
{
    return m_quillet.waitUntilReady(setUpMs);
}

QProcess *E2eSession::startWithFirstTextFiled()
{
    // Starts the program on a new profile and puts "first" on the clipboard. It returns the xclip
    // process holding it once the program has filed it as entry 0, or null if any step fails.
    if (!reset())
        return nullptr;
    newProfile();
    if (!startQuillet())
        return nullptr;
    return settleClipboard("first");
}

void E2eSession::stopQuillet()
{
    m_quillet.stop();
}

void E2eSession::killQuillet()
{
    m_quillet.kill();
}

QProcess *E2eSession::copyWithXclip(const QByteArray &bytes, const QString &target)
{
    QStringList args{QStringLiteral("-quiet"), QStringLiteral("-selection"),
                     QStringLiteral("clipboard"), QStringLiteral("-i")};
    if (!target.isEmpty())
        args << QStringLiteral("-t") << target;
    // The owner before the copy is kept, so the previous owner is never mistaken for xclip's
    // window.
    const quint32 before = clipboardOwner();
    QProcess *p = startCopy(QStringLiteral("xclip"), args);
    p->write(bytes);
    p->closeWriteChannel();
    // Owned once the clipboard has gone to a window that is not the
    // program's; xclip ends instead when the program took it back already.
    waitUntil(
        [&] {
            const quint32 owner = clipboardOwner();
            // A new owner that is not one of the program's windows is taken to be xclip's and
            // recorded for p. If the program takes the clipboard back first, xclip loses it and
            // exits, which also ends the wait.
            if (owner != 0 && owner != before && !isQuilletWindow(owner)) {
                m_owners.insert(p, owner);
                return true;
            }
            return p->state() == QProcess::NotRunning;
        },
        reactionMs);
    // The process is returned whether or not ownership was seen; holdsClipboard tells which.
    return p;
}

QProcess *E2eSession::offer(const QString &text, const QStringList &formats)
{
    // The helper gets the text as its first argument, then the formats to offer it under.
    return startOwner(QStringLiteral(OFFER_CLIPBOARD_BINARY), QStringList{text} + formats);
}

QProcess *E2eSession::startOwner(const QString &program, const QStringList &args)
{
    // Waits up to reactionMs until the helper reports the window it offers from, or exits.
    QProcess *p = startCopy(program, args);
    waitUntil(
        [&] {
            readReports(p);
            return m_owners.contains(p) || p->state() == QProcess::NotRunning;
        },
        reactionMs);
    return p;
}

void E2eSession::readReports(QProcess *offer)
{
    // Only complete lines are read. "offered <window>" records the owner and "asked <target>
    // <requestor>" records a request, with numbers parsed in base 0, so "0x400001" and "4194305"
    // both work. Other lines are ignored.
    while (offer->canReadLine()) {
        const QList<QByteArray> words = offer->readLine().trimmed().split(' ');
        if (words.size() == 2 && words.at(0) == "offered")
            m_owners.insert(offer, words.at(1).toUInt(nullptr, 0));
        else if (words.size() == 3 && words.at(0) == "asked")
            m_requests[offer].append({words.at(1), words.at(2).toUInt(nullptr, 0)});
    }
}

QProcess *E2eSession::settleClipboard(const QByteArray &text)
{
    QProcess *copy = copyWithXclip(text);
    // Entry 0 must equal the copied bytes decoded as UTF-8. A missing store or entry gives
    // nullopt, which never equals it.
    const std::optional<QString> filed(QString::fromUtf8(text));
    const bool settled = waitUntil(
        [&] {
            return storedValue(PersistedValues::entries, PersistedValues::entryKey(0)) == filed;
        },
        reactionMs);
    return settled ? copy : nullptr;
}

bool E2eSession::holdsClipboard(QProcess *copy)
{
    // Holds only while the copy still runs and the current clipboard owner is the window recorded
    // for it.
    return copy && copy->state() == QProcess::Running && m_owners.contains(copy) &&
           clipboardOwner() == m_owners.value(copy);
}

bool E2eSession::quilletHoldsClipboard()
{
    return isQuilletWindow(clipboardOwner());
}

int E2eSession::timesAsked(QProcess *offer, const QByteArray &target)
{
    // Pending reports are read first, so requests printed since the last call are counted. Only
    // requests from the program's windows count.
    readReports(offer);
    int times = 0;
    for (const Request &request : m_requests.value(offer)) {
        if (request.target == target && isQuilletWindow(request.requestor))
            ++times;
    }
    return times;
}

std::optional<QByteArray> E2eSession::pasteWithXclip(const QString &target)
{
    QStringList args{QStringLiteral("-o"), QStringLiteral("-selection"),
                     QStringLiteral("clipboard")};
    if (!target.isEmpty())
        args << QStringLiteral("-t") << target;
    // A crash or timeout also gives -1. Any non-zero code, such as when no owner offers the
    // target, gives nullopt.
    int code = -1;
    const QByteArray out = run(QStringLiteral("xclip"), args, &code);
    if (code != 0)
        return std::nullopt;
    return out;
}

QStringList E2eSession::clipboardTargets()
{
    const auto out = pasteWithXclip(QStringLiteral("TARGETS"));
    // xclip prints one target per line. Empty lines are dropped, and a failed paste gives an empty
    // list.
    return out ? QString::fromUtf8(*out).split(u'\n', Qt::SkipEmptyParts) : QStringList();
}

QByteArray E2eSession::run(const QString &program, const QStringList &args, int *exitCode)
{
    QProcess p;
    p.setProcessEnvironment(m_env);
    p.start(program, args);
    p.waitForStarted(5000);
    // The write channel is closed so a program that reads standard input sees its end.
    p.closeWriteChannel();
    // A process still running after 10 s is killed, and its exit code then reads as -1.
    if (!p.waitForFinished(10000))
        p.kill();
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

QByteArray E2eSession::queryStore(const QString &sql)
{
    // The program may be writing: wait for its lock instead of reading a
    // busy database as a missing value.
    return run(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), QStringLiteral("-cmd"),
                                           QStringLiteral(".timeout 5000"), storePath(), sql});
}

std::optional<QString> E2eSession::storedValue(const QString &section, const QString &key)
{
    if (!QFile::exists(storePath()))
        return std::nullopt;
    // Values come back as hex of their bytes behind "v:", so an empty value ("v:") is told apart
    // from a missing row (no output). Section and key are put into the SQL as they are, without
    // quoting, so they must not contain single quotes.
    const QString sql = QStringLiteral("SELECT 'v:' || hex(CAST(value AS BLOB)) FROM settings "
                                       "WHERE section = '%1' AND key = '%2';")
                            .arg(section, key);
    const QByteArray out = queryStore(sql).trimmed();
    if (!out.startsWith("v:"))
        return std::nullopt;
    // For example, "v:6869" decodes to "hi".
    return QString::fromUtf8(QByteArray::fromHex(out.mid(2)));
}

QStringList E2eSession::allStoredValues()
{
    const QByteArray out =
        queryStore(QStringLiteral("SELECT hex(CAST(value AS BLOB)) FROM settings;"));
    QStringList values;
    // One value per output line. The final newline makes the last element an empty string.
    for (const QByteArray &line : out.split('\n'))
        values.append(QString::fromUtf8(QByteArray::fromHex(line.trimmed())));
    return values;
}

QList<E2eSession::Window> E2eSession::windowsOfClass(const QString &className)
{
    // Lines like: 0x600006 "Quillet": ("quillet" "Quillet")  22x22+0+0  +1257+1001
    static const QRegularExpression line(QStringLiteral(
        R"re((0x[0-9a-f]+) "([^"]*)": \("([^"]*)" "([^"]*)"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))re"));
    QList<Window> out;
    const QString tree = QString::fromUtf8(
        run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}));
    for (const QString &text : tree.split(u'\n')) {
        const auto m = line.match(text);
        // Matches on the first element of the class pair only.
        if (!m.hasMatch() || m.captured(3) != className)
            continue;
        out.append({m.captured(1), m.captured(2), m.captured(3),
                    QRect(m.captured(7).toInt(), m.captured(8).toInt(), m.captured(5).toInt(),
                          m.captured(6).toInt())});
    }
    return out;
}

bool E2eSession::trayIconViewable()
{
    if (!m_x)
        return false;
    // Searches the window tree from the root to depth 4. The match is a window whose WM_CLASS
    // begins with "quillet" followed by its terminating NUL, so the first name is exactly that. It
    // must also be more than 1 and at most 64 pixels wide, and mapped viewable.
    const std::function<bool(xcb_window_t, int)> search = [&](xcb_window_t parent, int depth) {
        auto tree = reply(xcb_query_tree_reply(m_x, xcb_query_tree(m_x, parent), nullptr));
        if (!tree)
            return false;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            auto name = reply(xcb_get_property_reply(
                m_x,
                xcb_get_property(m_x, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 16),
                nullptr));
            if (name && QByteArray(static_cast<const char *>(xcb_get_property_value(name.get())),
                                   xcb_get_property_value_length(name.get()))
                            .startsWith(QByteArrayLiteral("quillet\0"))) {
                auto geometry =
                    reply(xcb_get_geometry_reply(m_x, xcb_get_geometry(m_x, children[i]), nullptr));
                auto attributes = reply(xcb_get_window_attributes_reply(
                    m_x, xcb_get_window_attributes(m_x, children[i]), nullptr));
                if (geometry && attributes && geometry->width > 1 && geometry->width <= 64 &&
                    attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                    return true;
            }
            // The tray's own windows hold the icon a few levels down.
            if (depth < 4 && search(children[i], depth + 1))
                return true;
        }
        return false;
    };
    return search(xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root, 0);
}

bool E2eSession::isViewable(const QString &id)
{
    // A window counts as viewable when xwininfo's output contains "IsViewable". An unknown id
    // yields no such text.
    return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).contains("IsViewable");
}

void E2eSession::click(const QPoint &at, int button)
{
    // Moves the pointer to the point and clicks there in one xdotool run. Button numbers follow X:
    // 1 is left, 3 is right.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
         QStringLiteral("click"), QString::number(button)});
}

bool E2eSession::clickTrayIconUntil(int button, const std::function<bool()> &done)
{
    // Makes up to four tries. Each finds the icon again, clicks its centre, and polls done every
    // 50 ms for a quarter of reactionMs, so a click the tray misses is retried. It fails at once
    // if no icon is found.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const auto icon = trayIcon();
        if (!icon)
            return false;
        click(icon->geometry.center(), button);
        QDeadlineTimer deadline(reactionMs / 4);
        while (!deadline.hasExpired()) {
            if (done())
                return true;
            QTest::qWait(50);
        }
    }
    return false;
}

void E2eSession::click(const QList<QPoint> &points)
{
    QStringList args;
    // All clicks go in one xdotool run, in the given order, each with button 1.
    for (const QPoint &at : points) {
        args << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y())
             << QStringLiteral("click") << QStringLiteral("1");
    }
    run(QStringLiteral("xdotool"), args);
}

void E2eSession::key(const QString &keys, const QString &window)
{
    // xdotool sends each key event through XTEST while the window has the
    // focus and as a synthetic event to the window otherwise. A key whose
    // press hides the focused window is then released synthetically, stays
    // down in the server and repeats into whatever gets the focus next. So
    // press and release go the same way.
    QStringList args{QStringLiteral("key")};
    // The window id is parsed in base 0, so "0x600006" works. The flag is added only when that
    // window lacks the focus.
    if (!window.isEmpty() && focusedWindow() != window.toUInt(nullptr, 0))
        args << QStringLiteral("--window") << window;
    run(QStringLiteral("xdotool"), args << keys);
}

void E2eSession::seed(const QString &section, const QString &key, const QString &value)
{
    // Writes straight into the current profile's store file, and the write's result is discarded.
    SqliteSettingsStore store(storePath());
    (void)store.writeValue(section, key, value);
}

quint32 E2eSession::atom(const char *name)
{
    const QByteArray key(name);
    // Atoms are cached by name. A failed request caches 0, so it is not retried.
    if (auto it = m_atoms.constFind(key); it != m_atoms.constEnd())
        return *it;
    auto r = reply(
        xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, uint16_t(key.size()), name), nullptr));
    const quint32 value = r ? r->atom : 0;
    m_atoms.insert(key, value);
    return value;
}

quint32 E2eSession::selectionOwner(const char *selection)
{
    if (!m_x)
        return 0;
    auto r = reply(
        xcb_get_selection_owner_reply(m_x, xcb_get_selection_owner(m_x, atom(selection)), nullptr));
    return r ? r->owner : 0;
}

quint32 E2eSession::clipboardOwner()
{
    return selectionOwner("CLIPBOARD");
}

quint32 E2eSession::focusedWindow()
{
    if (!m_x)
        return 0;
    auto r = reply(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
    return r ? r->focus : 0;
}

bool E2eSession::isQuilletWindow(quint32 window)
{
    if (window == 0 || !m_x || !m_quillet.isRunning())
        return false;
    // Every window one program makes carries that program's resource base.
    const quint32 mask = xcb_get_setup(m_x)->resource_id_mask;
    if (!m_quilletClient) {
        const QList<Window> windows = windowsOfClass(QStringLiteral("quillet"));
        if (windows.isEmpty())
            return false;
        // The base comes from the first window of class quillet and is kept until launchQuillet
        // drops it.
        m_quilletClient = windows.first().id.toUInt(nullptr, 0) & ~mask;
    }
    return (window & ~mask) == *m_quilletClient;
}

QList<quint8> E2eSession::keysDown()
{
    QList<quint8> down;
    if (!m_x)
        return down;
    auto r = reply(xcb_query_keymap_reply(m_x, xcb_query_keymap(m_x), nullptr));
    // The keymap holds one bit per keycode in 32 bytes, so keycode 38 is bit 6 of byte 4.
    for (int code = 0; r && code < 256; ++code) {
        if (r->keys[code / 8] & (1 << (code % 8)))
            down.append(quint8(code));
    }
    return down;
}

QList<int> E2eSession::buttonsDown()
{
    QList<int> down;
    if (!m_x)
        return down;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
    auto r = reply(xcb_query_pointer_reply(m_x, xcb_query_pointer(m_x, root), nullptr));
    for (int button = 1; r && button <= 5; ++button) {
        // The button masks follow one another from BUTTON_1, so button 3 tests the bit two places
        // above it.
        if (r->mask & (XCB_KEY_BUT_MASK_BUTTON_1 << (button - 1)))
            down.append(button);
    }
    return down;
}

void E2eSession::releaseInput()
{
    // A key left down repeats into whichever window gets the focus next.
    for (quint8 code : keysDown()) {
        auto r = reply(
            xcb_get_keyboard_mapping_reply(m_x, xcb_get_keyboard_mapping(m_x, code, 1), nullptr));
        if (!r || r->keysyms_per_keycode == 0)
            continue;
        // The keycode's first keysym is released through xdotool, written in hex, for example
        // 0x61.
        const xcb_keysym_t keysym = xcb_get_keyboard_mapping_keysyms(r.get())[0];
        qWarning("E2eSession: key %d was left down", code);
        run(QStringLiteral("xdotool"),
            {QStringLiteral("keyup"), QStringLiteral("0x%1").arg(keysym, 0, 16)});
    }
    for (int button : buttonsDown()) {
        qWarning("E2eSession: button %d was left down", button);
        run(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QString::number(button)});
    }
}

std::optional<E2eSession::Window>
E2eSession::findWindow(const std::function<bool(const QRect &, const QString &)> &match)
{
    for (const auto &w : windowsOfClass(QStringLiteral("quillet"))) {
        if (match(w.geometry, w.name))
            return w;
    }
    return std::nullopt;
}

std::optional<E2eSession::Window> E2eSession::trayIcon()
{
    // Counts as the icon when more than 1 and at most 64 pixels wide. The first match in
    // xwininfo's order wins.
    return findWindow(
        [](const QRect &r, const QString &) { return r.width() <= 64 && r.width() > 1; });
}

std::optional<E2eSession::Window> E2eSession::trayMenu()
{
    // The menu is taken to be the program's window taller than 100 and narrower than 300 pixels.
    return findWindow(
        [](const QRect &r, const QString &) { return r.height() > 100 && r.width() < 300; });
}

std::optional<E2eSession::Window> E2eSession::mainWindow()
{
    return findWindow([](const QRect &r, const QString &name) {
        // The main window needs both its title and a width above 300 pixels, which sets it apart
        // from the icon and the menu.
        return name == QLatin1String("Quillet") && r.width() > 300;
    });
}
