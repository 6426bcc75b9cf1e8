#include "E2eSession.h"

#include "SqliteSettingsStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

namespace {

bool waitFor(const std::function<bool()> &condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Lets QProcess notice programs that ended.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

} // namespace

E2eSession::E2eSession(bool withTray)
{
    m_env = QProcessEnvironment::systemEnvironment();
    newProfile();
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Without a session bus Qt uses the XEmbed tray, which trayer hosts.
    m_env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_env.remove(QStringLiteral("XDG_SESSION_TYPE"));

    // Parallel test programs each take a display of their own.
    for (int attempt = 0; attempt < 20 && !m_up; ++attempt) {
        const int number = 200 + int(QRandomGenerator::global()->bounded(700));
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            continue;
        m_display = QStringLiteral(":%1").arg(number);
        m_env.insert(QStringLiteral("DISPLAY"), m_display);
        QProcess *xvfb = startProcess(QStringLiteral("Xvfb"),
                                      {m_display, QStringLiteral("-screen"), QStringLiteral("0"),
                                       QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                       QStringLiteral("tcp")});
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        m_up =
            waitFor([&] { return QFile::exists(socket) || xvfb->state() == QProcess::NotRunning; },
                    10000) &&
            xvfb->state() == QProcess::Running;
        if (m_up) {
            // xdpyinfo answers once the server accepts clients.
            m_up = waitFor(
                [&] {
                    int code = -1;
                    run(QStringLiteral("xdpyinfo"), {}, &code);
                    return code == 0;
                },
                10000);
        }
    }
    if (!m_up)
        return;
    startProcess(QStringLiteral("openbox"), {});
    // The window manager is ready once it announces itself on the root window.
    waitFor(
        [&] {
            return run(QStringLiteral("xprop"),
                       {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains("window id");
        },
        10000);
    if (withTray)
        startTray();
}

void E2eSession::startTray()
{
    startProcess(QStringLiteral("trayer"),
                 {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                  QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                  QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
                  QStringLiteral("24"), QStringLiteral("--SetDockType"), QStringLiteral("true")});
    // The tray is ready when its manager selection has an owner.
    waitFor(
        [&] {
            return run(QStringLiteral("xdotool"),
                       {QStringLiteral("search"), QStringLiteral("--class"),
                        QStringLiteral("trayer")})
                       .trimmed()
                       .size() > 0;
        },
        10000);
}

void E2eSession::newProfile()
{
    m_home = m_root.path() + QStringLiteral("/profile%1").arg(++m_profiles);
    const QString home = m_home;
    QDir(home).mkpath(QStringLiteral("data"));
    QDir(home).mkpath(QStringLiteral("config"));
    QDir(home).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_env.insert(QStringLiteral("HOME"), home);
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
}

E2eSession::~E2eSession()
{
    killQuillet();
    for (auto it = m_helpers.rbegin(); it != m_helpers.rend(); ++it) {
        (*it)->terminate();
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
    auto *p = new QProcess;
    p->setProcessEnvironment(m_env);
    if (silenceErrors)
        p->setStandardErrorFile(QProcess::nullDevice());
    else
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(program, args);
    p->waitForStarted(5000);
    m_helpers.append(p);
    return p;
}

QString E2eSession::storePath() const
{
    return m_home + QStringLiteral("/data/Quillet/settings.sqlite");
}

bool E2eSession::startQuillet()
{
    m_quillet = std::make_unique<QProcess>();
    m_quillet->setProcessEnvironment(m_env);
    m_quillet->setProcessChannelMode(QProcess::ForwardedChannels);
    m_quillet->start(QStringLiteral(QUILLET_BINARY), {});
    if (!m_quillet->waitForStarted(5000))
        return false;
    // Ready once its first poll could have run: the store file exists.
    return waitFor([&] { return QFile::exists(storePath()); }, 10000);
}

void E2eSession::stopQuillet()
{
    if (!m_quillet)
        return;
    m_quillet->terminate();
    if (!m_quillet->waitForFinished(5000))
        m_quillet->kill();
    m_quillet->waitForFinished(5000);
}

void E2eSession::killQuillet()
{
    if (!m_quillet || m_quillet->state() == QProcess::NotRunning)
        return;
    m_quillet->kill();
    m_quillet->waitForFinished(5000);
}

QProcess *E2eSession::copyWithXclip(const QByteArray &bytes, const QString &target)
{
    QStringList args{QStringLiteral("-quiet"), QStringLiteral("-selection"),
                     QStringLiteral("clipboard"), QStringLiteral("-i")};
    if (!target.isEmpty())
        args << QStringLiteral("-t") << target;
    QProcess *p = startProcess(QStringLiteral("xclip"), args, true);
    p->write(bytes);
    p->closeWriteChannel();
    // Owned once xclip serves its own bytes back.
    waitFor(
        [&] {
            return pasteWithXclip(target) == std::optional<QByteArray>(bytes) ||
                   p->state() == QProcess::NotRunning;
        },
        5000);
    return p;
}

QProcess *E2eSession::offer(const QString &text, const QStringList &formats)
{
    QProcess *p = startProcess(QStringLiteral(OFFER_CLIPBOARD_BINARY), QStringList{text} + formats);
    waitFor([&] { return p->canReadLine() || p->waitForReadyRead(50); }, 5000);
    return p;
}

std::optional<QByteArray> E2eSession::pasteWithXclip(const QString &target)
{
    QStringList args{QStringLiteral("-o"), QStringLiteral("-selection"),
                     QStringLiteral("clipboard")};
    if (!target.isEmpty())
        args << QStringLiteral("-t") << target;
    int code = -1;
    const QByteArray out = run(QStringLiteral("xclip"), args, &code);
    if (code != 0)
        return std::nullopt;
    return out;
}

QStringList E2eSession::clipboardTargets()
{
    const auto out = pasteWithXclip(QStringLiteral("TARGETS"));
    return out ? QString::fromUtf8(*out).split(u'\n', Qt::SkipEmptyParts) : QStringList();
}

QByteArray E2eSession::run(const QString &program, const QStringList &args, int *exitCode)
{
    QProcess p;
    p.setProcessEnvironment(m_env);
    p.start(program, args);
    p.waitForStarted(5000);
    p.closeWriteChannel();
    if (!p.waitForFinished(10000))
        p.kill();
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

std::optional<QString> E2eSession::storedValue(const QString &section, const QString &key)
{
    if (!QFile::exists(storePath()))
        return std::nullopt;
    const QString sql = QStringLiteral("SELECT 'v:' || hex(CAST(value AS BLOB)) FROM settings "
                                       "WHERE section = '%1' AND key = '%2';")
                            .arg(section, key);
    const QByteArray out =
        run(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), storePath(), sql}).trimmed();
    if (!out.startsWith("v:"))
        return std::nullopt;
    return QString::fromUtf8(QByteArray::fromHex(out.mid(2)));
}

QStringList E2eSession::allStoredValues()
{
    const QByteArray out = run(QStringLiteral("sqlite3"),
                               {QStringLiteral("-readonly"), storePath(),
                                QStringLiteral("SELECT hex(CAST(value AS BLOB)) FROM settings;")});
    QStringList values;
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
        if (!m.hasMatch() || m.captured(3) != className)
            continue;
        out.append({m.captured(1), m.captured(2), m.captured(3),
                    QRect(m.captured(7).toInt(), m.captured(8).toInt(), m.captured(5).toInt(),
                          m.captured(6).toInt())});
    }
    return out;
}

bool E2eSession::isViewable(const QString &id)
{
    return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).contains("IsViewable");
}

void E2eSession::click(const QPoint &at, int button)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
         QStringLiteral("click"), QString::number(button)});
}

void E2eSession::key(const QString &keys, const QString &window)
{
    QStringList args{QStringLiteral("key")};
    if (!window.isEmpty())
        args << QStringLiteral("--window") << window;
    run(QStringLiteral("xdotool"), args << keys);
}

void E2eSession::seed(const QString &section, const QString &key, const QString &value)
{
    SqliteSettingsStore store(storePath());
    (void)store.writeValue(section, key, value);
}
