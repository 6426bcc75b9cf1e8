#include "ClipboardWriter.h"

#include "Logging.h"

namespace {

// X times wrap after 49 days.
bool isLater(quint32 time, quint32 than)
{
    return qint32(time - than) > 0;
}

} // namespace

ClipboardWriter::ClipboardWriter(Selection &selection, QObject *parent)
    : QObject(parent), m_selection(selection)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ClipboardWriter::retry);
}

void ClipboardWriter::write(const QString &text)
{
    m_text = text;
    m_retries = 0;
    m_wanted = false;
    m_timer.stop();
    if (m_selection.take(text))
        return;
    // Decided on what the event loop has reported so far: a copy it reports
    // later is newer than this write.
    m_decidedOwner = m_seenOwner;
    m_decidedTime = m_seenTime;
    m_wanted = true;
    qCDebug(lcClipboard) << "selection not taken; retrying after the event loop";
    m_timer.start(0);
}

void ClipboardWriter::cancel()
{
    m_wanted = false;
    m_timer.stop();
}

void ClipboardWriter::ownerChanged(quint32 owner, quint32 time)
{
    if (m_selection.isOurs(owner))
        return;
    m_seenOwner = owner;
    m_seenTime = time;
    // An owner that ends takes nothing from anyone; a retry may fill the gap.
    if (m_wanted && owner != 0 && (owner != m_decidedOwner || isLater(time, m_decidedTime)))
        giveUp("the clipboard changed hands after the write was decided");
}

void ClipboardWriter::retry()
{
    if (!m_wanted)
        return;
    // A change the event loop has not reported yet shows as another owner.
    const quint32 owner = m_selection.owner();
    if (m_selection.isOurs(owner)) {
        m_wanted = false;
        return;
    }
    if (owner != 0 && owner != m_decidedOwner) {
        giveUp("another program took the clipboard before the retry");
        return;
    }
    if (m_selection.take(m_text)) {
        m_wanted = false;
        return;
    }
    if (++m_retries < maxRetries) {
        m_timer.start(20 * m_retries);
    } else {
        m_wanted = false;
        qCWarning(lcClipboard) << "could not take the clipboard";
    }
}

void ClipboardWriter::giveUp(const char *why)
{
    qCDebug(lcClipboard) << why << "; leaving it to the newer copy";
    cancel();
}
