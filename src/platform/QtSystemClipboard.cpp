#include "QtSystemClipboard.h"

#include "ClipboardContent.h"
#include "Logging.h"
#include "X11SelectionReader.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>

QtSystemClipboard::QtSystemClipboard(QClipboard *clipboard, QObject *parent)
    : QObject(parent), m_clipboard(clipboard), m_writer(*this)
{
    sayQtClipboardWarningsOnce();
    m_reader = X11SelectionReader::create();
    // Without XFixes, Qt's notice is the only one there is.
    connect(m_clipboard, &QClipboard::dataChanged, this, [this] {
        if (!reportsChanges())
            forgetRead();
    });
    if (m_reader) {
        connect(m_reader.get(), &X11SelectionReader::finished, this,
                &QtSystemClipboard::readFinished);
        connect(m_reader.get(), &X11SelectionReader::tooLarge, this, [this] {
            m_refusedGeneration = m_readGeneration;
            m_refusedPause = QDeadlineTimer(readPauseMs);
        });
        connect(m_reader.get(), &X11SelectionReader::ownerChanged, &m_writer,
                &ClipboardWriter::ownerChanged);
        connect(m_reader.get(), &X11SelectionReader::ownerChanged, this, [this] {
            if (reportsChanges()) {
                forgetRead();
                changed();
            }
        });
    }
}

void QtSystemClipboard::forgetRead()
{
    m_readPause = QDeadlineTimer();
    ++m_generation;
    m_haveForeignRead = false;
}

void QtSystemClipboard::readFinished(const ClipboardRead &read)
{
    if (m_readGeneration != m_generation) {
        // The clipboard changed hands during the read; the change's own poll
        // found the reader busy, so it is asked again now.
        changed();
        return;
    }
    // A failed read is not kept, so the next poll asks again.
    if (read.status == ClipboardRead::Status::Failed)
        return;
    clipboardWorked();
    m_foreignRead = read;
    m_resultGeneration = m_generation;
    m_haveForeignRead = true;
    m_foreignReadFresh = QDeadlineTimer(foreignReadFreshMs);
    changed();
}

QtSystemClipboard::~QtSystemClipboard() = default;

bool QtSystemClipboard::reportsChanges() const
{
    return m_reader && m_reader->reportsOwnerChanges();
}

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
    // Our own content is the text we last put there. Qt learns that another
    // program took the clipboard only when it handles the event, so X is asked
    // too. Qt's own path is not taken even then: it asks X for the owner once
    // more, and a copy elsewhere in between would be read through it, blocking
    // and with formats Qt kept from an earlier owner, so a file list or a
    // secret could pass as text.
    if (m_clipboard->ownsClipboard() && m_reader->ownsClipboard())
        return ClipboardRead::ofText(m_ownText);
    return readWithoutBlocking();
}

ClipboardRead QtSystemClipboard::readWithoutBlocking()
{
    // With every change of owner announced, a read stays valid until the next
    // one; otherwise it is refreshed in case a change went unreported.
    if (m_haveForeignRead && m_resultGeneration == m_generation &&
        (reportsChanges() || !m_foreignReadFresh.hasExpired()))
        return m_foreignRead;
    if (m_refusedGeneration == m_generation && !m_refusedPause.hasExpired())
        return ClipboardRead::failed();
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
    m_writer.cancel();
    m_clipboard->clear(QClipboard::Clipboard);
    return true;
}

bool QtSystemClipboard::writeText(const QString &text)
{
    m_writer.write(text);
    return true;
}

bool QtSystemClipboard::take(const QString &text)
{
    m_ownText = text;
    m_clipboard->setText(text, QClipboard::Clipboard);
    if (!ownsSelectionOnX())
        return false;
    clipboardWorked();
    return true;
}

quint32 QtSystemClipboard::owner()
{
    return m_reader ? m_reader->currentOwner() : 0;
}

bool QtSystemClipboard::isOurs(quint32 window)
{
    return m_reader && m_reader->isOurWindow(window);
}

bool QtSystemClipboard::ownsSelectionOnX()
{
    // Off X11 there is nothing to check beyond what Qt says.
    return !m_reader || m_reader->ownsClipboard();
}
