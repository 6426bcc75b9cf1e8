#include "PendingLog.h"

#include "Logging.h"

#include <QFile>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char recordStart[4] = {'Q', 'P', 'L', '1'};
constexpr char recordEnd[4] = {'Q', 'P', 'L', '.'};
constexpr mode_t fileMode = 0600;
// How a text is kept in a record: its bytes, or where an earlier record of the
// same log holds them.
constexpr quint8 inlineText = 0;
constexpr quint8 earlierText = 1;
// Shorter texts are written again rather than looked up.
constexpr qsizetype shortestReferencedText = 4096;

template <typename T> void put(QByteArray &out, T value)
{
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

template <typename T> bool take(QByteArrayView &in, T *value)
{
    if (in.size() < qsizetype(sizeof *value))
        return false;
    std::memcpy(value, in.data(), sizeof *value);
    in = in.sliced(sizeof *value);
    return true;
}

// A text of the record that starts at recordStartOffset in all; one that
// refers elsewhere than to an earlier record is no text.
bool takeText(QByteArrayView all, qsizetype recordStartOffset, QByteArrayView &in, QString *text)
{
    quint8 kind = 0;
    if (!take(in, &kind))
        return false;
    if (kind == earlierText) {
        quint64 offset = 0;
        quint64 length = 0;
        if (!take(in, &offset) || !take(in, &length) || offset > quint64(recordStartOffset) ||
            length > quint64(recordStartOffset) - offset)
            return false;
        *text = QString::fromUtf8(all.sliced(qsizetype(offset), qsizetype(length)));
        return true;
    }
    quint64 length = 0;
    if (kind != inlineText || !take(in, &length) || length > quint64(in.size()))
        return false;
    *text = QString::fromUtf8(in.first(qsizetype(length)));
    in = in.sliced(qsizetype(length));
    return true;
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

PendingLog::PendingLog(QString path) : m_path(std::move(path))
{
}

PendingLog::~PendingLog()
{
    close();
}

bool PendingLog::openLocked(bool create)
{
    if (m_fd >= 0)
        return true;
    if (m_lockedElsewhere || m_path.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(m_path).constData(),
                          O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), fileMode);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_lockedElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return false;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_size = info.st_size;
    // Records are appended after what a crashed run left, which is handed over again.
    ::lseek(m_fd, 0, SEEK_END);
    return true;
}

bool PendingLog::openExisting()
{
    return openLocked(false);
}

QList<PendingLog::Batch> PendingLog::readBatches()
{
    if (m_fd < 0 || m_size == 0)
        return {};
    QByteArray bytes;
    try {
        bytes.resize(m_size);
    } catch (const std::bad_alloc &) {
        qCWarning(lcStore) << "the log of unstored writes is too large to read";
        return {};
    }
    qint64 done = 0;
    while (done < m_size) {
        const ssize_t got = ::pread(m_fd, bytes.data() + done, size_t(m_size - done), done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    qsizetype whole = 0;
    QList<Batch> batches = decode(bytes, &whole);
    // A record cut short would hide every record appended after it.
    if (whole < m_size && ::ftruncate(m_fd, whole) == 0) {
        m_size = whole;
        ::lseek(m_fd, m_size, SEEK_SET);
    }
    return batches;
}

bool PendingLog::append(const Batch &writes)
{
    if (!openLocked(true))
        return false;
    // UTF-8, as the store keeps them: half the bytes of most texts to write. A
    // text this log holds already (the history passes its texts on from slot
    // to slot) is referred to, so a batch costs only its new texts.
    QByteArray header(recordStart, sizeof recordStart);
    put(header, quint32(writes.size()));
    bool written = writeAll(m_fd, header.constData(), header.size());
    qint64 size = header.size();
    QList<std::pair<QString, Span>> added;
    for (const Write &write : writes) {
        for (const QString *text : {&write.section, &write.key, &write.text}) {
            if (!written)
                break;
            QByteArray head;
            if (const auto known = findText(*text)) {
                put(head, earlierText);
                put(head, quint64(known->offset));
                put(head, quint64(known->length));
                written = writeAll(m_fd, head.constData(), head.size());
                size += head.size();
                continue;
            }
            const QByteArray utf8 = text->toUtf8();
            put(head, inlineText);
            put(head, quint64(utf8.size()));
            written = writeAll(m_fd, head.constData(), head.size()) &&
                      writeAll(m_fd, utf8.constData(), utf8.size());
            if (text->size() >= shortestReferencedText)
                added.append({*text, Span{m_size + size + head.size(), utf8.size()}});
            size += head.size() + utf8.size();
        }
    }
    written = written && writeAll(m_fd, recordEnd, sizeof recordEnd);
    if (!written) {
        // A record cut short would end the log before any later one.
        if (::ftruncate(m_fd, m_size) == 0)
            ::lseek(m_fd, m_size, SEEK_SET);
        return false;
    }
    m_size += size + qint64(sizeof recordEnd);
    for (const auto &[text, span] : std::as_const(added))
        m_texts.insert(text.constData(), Known{text, span});
    for (const Write &write : writes)
        m_holders.insert({write.section, write.key}, write.text);
    // Only texts that some key still holds can come again.
    QSet<const QChar *> held;
    for (const QString &text : std::as_const(m_holders))
        held.insert(text.constData());
    m_texts.removeIf([&held](const auto &it) { return !held.contains(it.key()); });
    return true;
}

void PendingLog::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_texts.clear();
    m_holders.clear();
}

std::optional<PendingLog::Span> PendingLog::findText(const QString &text) const
{
    if (text.size() < shortestReferencedText)
        return std::nullopt;
    const auto known = m_texts.constFind(text.constData());
    if (known == m_texts.cend() || known->text.size() != text.size())
        return std::nullopt;
    return known->span;
}

qsizetype PendingLog::charsToWrite(const Batch &writes) const
{
    qsizetype chars = 0;
    for (const Write &write : writes)
        chars += write.section.size() + write.key.size() +
                 (findText(write.text) ? 0 : write.text.size());
    return chars;
}

void PendingLog::clear()
{
    if (m_fd < 0 || m_size == 0)
        return;
    if (::ftruncate(m_fd, 0) == 0) {
        ::lseek(m_fd, 0, SEEK_SET);
        m_size = 0;
        m_texts.clear();
        m_holders.clear();
    }
}

QList<PendingLog::Batch> PendingLog::decode(QByteArrayView bytes, qsizetype *wholeBytes)
{
    QList<Batch> batches;
    QByteArrayView in = bytes;
    qsizetype wholeEnd = 0;
    while (!in.isEmpty()) {
        const qsizetype start = bytes.size() - in.size();
        if (!in.startsWith(QByteArrayView(recordStart, sizeof recordStart)))
            break;
        in = in.sliced(sizeof recordStart);
        quint32 count = 0;
        if (!take(in, &count))
            break;
        Batch batch;
        bool whole = true;
        for (quint32 i = 0; i < count && whole; ++i) {
            Write write;
            whole = takeText(bytes, start, in, &write.section) &&
                    takeText(bytes, start, in, &write.key) &&
                    takeText(bytes, start, in, &write.text);
            if (whole)
                batch.append(std::move(write));
        }
        if (!whole || !in.startsWith(QByteArrayView(recordEnd, sizeof recordEnd)))
            break;
        in = in.sliced(sizeof recordEnd);
        batches.append(std::move(batch));
        wholeEnd = bytes.size() - in.size();
    }
    if (wholeBytes)
        *wholeBytes = wholeEnd;
    return batches;
}
