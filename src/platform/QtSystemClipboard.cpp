#include "QtSystemClipboard.h"

#include "ClipboardContent.h"
#include "Logging.h"
#include "X11SelectionReader.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTimer>

namespace {

constexpr int maxWriteRetries = 5;

} // namespace

QtSystemClipboard::QtSystemClipboard(QClipboard *clipboard, QObject *parent)
    : QObject(parent), m_clipboard(clipboard)
{
    connect(m_clipboard, &QClipboard::dataChanged, this, [this] {
        m_readPause = QDeadlineTimer();
        ++m_generation;
        m_haveForeignRead = false;
    });
    m_reader = X11SelectionReader::create();
    if (m_reader) {
        connect(m_reader.get(), &X11SelectionReader::finished, this,
                [this](const ClipboardRead &read) {
                    // A failed read is not kept, so the next poll asks again.
                    if (m_readGeneration != m_generation ||
                        read.status == ClipboardRead::Status::Failed)
                        return;
                    m_foreignRead = read;
                    m_resultGeneration = m_generation;
                    m_haveForeignRead = true;
                    m_foreignReadFresh = QDeadlineTimer(foreignReadFreshMs);
                });
    }
}

QtSystemClipboard::~QtSystemClipboard() = default;

bool QtSystemClipboard::hasNoOwner()
{
    return m_reader && m_reader->clipboardHasNoOwner();
}

ClipboardRead QtSystemClipboard::classify(const QMimeData *data)
{
    using namespace ClipboardContent;
    if (!data)
        return ClipboardRead::failed();
    QByteArrayList formats;
    for (const QString &format : data->formats())
        formats.append(format.toUtf8());
    if (formats.contains(passwordHintFormat) &&
        isSecret(data->data(QString::fromUtf8(passwordHintFormat))))
        return ClipboardRead::noText();
    if (namesCopiedFiles(formats) ||
        (formats.contains(uriListFormat) &&
         listsOnlyLocalFiles(data->data(QString::fromUtf8(uriListFormat)))))
        return ClipboardRead::noText();
    if (!data->hasText())
        return ClipboardRead::noText();
    return ClipboardRead::ofText(data->text());
}

ClipboardRead QtSystemClipboard::readText()
{
    if (!m_reader)
        return readBlocking();
    // Our own content is the text we last wrote. Qt learns that another
    // program took the clipboard only when it handles the event, so X is asked
    // too. Qt's own path is not taken even then: it asks X for the owner once
    // more, and a copy elsewhere in between would be read through it with
    // formats Qt kept from an earlier owner, so a file list or a secret could
    // pass as text.
    if (m_clipboard->ownsClipboard() && m_reader->ownsClipboard())
        return ClipboardRead::ofText(m_pendingText);
    return readWithoutBlocking();
}

ClipboardRead QtSystemClipboard::readWithoutBlocking()
{
    if (m_haveForeignRead && m_resultGeneration == m_generation && !m_foreignReadFresh.hasExpired())
        return m_foreignRead;
    if (!m_reader->isBusy()) {
        m_readGeneration = m_generation;
        m_reader->start();
    }
    // Until the answer is in, this poll changes nothing.
    return ClipboardRead::failed();
}

ClipboardRead QtSystemClipboard::readBlocking()
{
    if (!m_readPause.hasExpired())
        return ClipboardRead::failed();
    QElapsedTimer timer;
    timer.start();
    ClipboardRead read = classify(m_clipboard->mimeData(QClipboard::Clipboard));
    if (timer.elapsed() >= slowReadMs) {
        qCWarning(lcClipboard) << "the clipboard's owner answers slowly; reading less often";
        m_readPause = QDeadlineTimer(readPauseMs);
        // A request that timed out comes back empty: that is no answer, not
        // an empty clipboard.
        if (read.status != ClipboardRead::Status::Text)
            return ClipboardRead::failed();
    }
    return read;
}

bool QtSystemClipboard::clear()
{
    m_retryWanted = false; // a retry must not bring an older text back
    m_clipboard->clear(QClipboard::Clipboard);
    return true;
}

bool QtSystemClipboard::writeText(const QString &text)
{
    m_pendingText = text;
    m_retries = 0;
    m_retryWanted = false;
    m_clipboard->setText(text, QClipboard::Clipboard);
    if (ownsSelectionOnX())
        return true;
    m_retryWanted = true;
    // Qt sets the selection with the last server time it saw; when another
    // program took the clipboard after that, X ignores the request while Qt
    // still believes it owns the clipboard. Once the event loop has run, Qt's
    // time is current and the same request succeeds.
    qCDebug(lcClipboard) << "selection not taken; retrying after the event loop";
    if (!m_retryPending) {
        m_retryPending = true;
        QTimer::singleShot(0, this, &QtSystemClipboard::retryWrite);
    }
    return true;
}

void QtSystemClipboard::retryWrite()
{
    m_retryPending = false;
    if (!m_retryWanted)
        return;
    m_clipboard->setText(m_pendingText, QClipboard::Clipboard);
    if (ownsSelectionOnX()) {
        m_retryWanted = false;
        return;
    }
    if (++m_retries < maxWriteRetries) {
        m_retryPending = true;
        QTimer::singleShot(20 * m_retries, this, &QtSystemClipboard::retryWrite);
    } else {
        m_retryWanted = false;
        qCWarning(lcClipboard) << "could not take the clipboard";
    }
}

bool QtSystemClipboard::ownsSelectionOnX()
{
    // Off X11 there is nothing to check beyond what Qt says.
    return !m_reader || m_reader->ownsClipboard();
}
