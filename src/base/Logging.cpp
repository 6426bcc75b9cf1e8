/*
 * Qt clipboard warnings pass to the previously installed message handler only once per kind until
 * `clipboardWorked()` reports how many repeats were dropped. `sayQtClipboardWarningsOnce()` must
 * run first to install `handle`. `clipboardWorked()` then empties the shared table, so each kind
 * is said once again.
 */
#include "Logging.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QRegularExpression>
#include <utility>

Q_LOGGING_CATEGORY(lcStore, "quillet.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcClipboard, "quillet.clipboard", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHistory, "quillet.history", QtInfoMsg)
Q_LOGGING_CATEGORY(lcShell, "quillet.shell", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTimer, "quillet.timer", QtInfoMsg)
// Start-up time and memory are detail, reported only on request.
Q_LOGGING_CATEGORY(lcStartUp, "quillet.startup", QtWarningMsg)

namespace {

// Kinds beyond these share one count, so a flood of distinct messages cannot
// grow the table.
constexpr qsizetype maxKinds = 32;

struct Repeats
{
    // Guards `previous`, `installed` and `left`, since messages may arrive on any thread.
    QMutex mutex;
    QtMessageHandler previous = nullptr;
    bool installed = false;
    QHash<QString, int> left; // kind -> repeats left out in this run
};

Repeats &repeats()
{
    static Repeats r;
    return r;
}

// Numbers (times, window ids) differ between repeats of one kind.
QString kindOf(const QString &message)
{
    // For example, "timeout after 500 ms on 0x1a2" becomes "timeout after # ms on #".
    static const QRegularExpression numbers(QStringLiteral("\\b(0x[0-9a-fA-F]+|[0-9]+)\\b"));
    return QString(message).replace(numbers, QStringLiteral("#"));
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Repeats &r = repeats();
    QtMessageHandler previous = nullptr;
    bool pass = true;
    {
        QMutexLocker lock(&r.mutex);
        previous = r.previous;
        if (type != QtDebugMsg && context.category &&
            qstrncmp(context.category, "qt.qpa.clipboard", 16) == 0) {
            QString kind = kindOf(message);
            // Once 32 kinds are held, any new kind shares the fallback key, so the table grows by
            // at most that one entry.
            if (!r.left.contains(kind) && r.left.size() >= maxKinds)
                kind = QStringLiteral("other Qt clipboard warnings");
            const auto it = r.left.find(kind);
            // The first message of a kind passes and is recorded with 0 left out; each later one
            // only raises the count.
            if (it == r.left.end()) {
                r.left.insert(kind, 0);
            } else {
                ++*it;
                pass = false;
            }
        }
    }
    // The previous handler is called after the lock is released, so the mutex is not held while it
    // runs.
    if (pass && previous)
        previous(type, context, message);
}

} // namespace

void sayQtClipboardWarningsOnce()
{
    Repeats &r = repeats();
    QMutexLocker lock(&r.mutex);
    // A second install would make `previous` point to `handle` itself, which would then call
    // itself.
    if (r.installed)
        return;
    r.installed = true;
    r.previous = qInstallMessageHandler(handle);
}

void clipboardWorked()
{
    Repeats &r = repeats();
    QList<std::pair<QString, int>> said;
    {
        QMutexLocker lock(&r.mutex);
        if (r.left.isEmpty())
            return;
        for (auto it = r.left.cbegin(); it != r.left.cend(); ++it) {
            if (it.value() > 0)
                said.append({it.key(), it.value()});
        }
        r.left.clear();
    }
    for (const auto &[kind, count] : std::as_const(said))
        qCInfo(lcClipboard).noquote()
            << "the clipboard works again;" << count << "more Qt warnings left out:" << kind;
}
