#include "PendingLog.h"

#include "Logging.h"
#include "Utf8Text.h"

#include <QFile>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

constexpr char recordStart[4] = {'Q', 'P', 'L', '1'};
constexpr char recordEnd[4] = {'Q', 'P', 'L', '.'};
constexpr mode_t fileMode = 0600;
// How a text is kept in a record: its bytes, where an earlier record of the
// same log holds them, or the store's digest of it.
constexpr quint8 inlineText = 0;
constexpr quint8 earlierText = 1;
constexpr quint8 storedText = 2;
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

// Reads one text of a record. Large texts written out are noted by where
// their bytes start, so that later references share them.
class TextReader
{
public:
    explicit TextReader(QByteArrayView all) : m_all(all) {}

    // A text of the record that starts at recordOffset. Only the text of a
    // write (digest given) may be the store's; a reference must point into an
    // earlier record.
    bool take(qsizetype recordOffset, QByteArrayView &in, QString *text,
              QByteArray *digest = nullptr)
    {
        quint8 kind = 0;
        if (!::take(in, &kind))
            return false;
        if (kind == storedText) {
            quint8 length = 0;
            if (digest == nullptr || !::take(in, &length) || length == 0 || length > in.size())
                return false;
            *digest = in.first(length).toByteArray();
            *text = QString();
            in = in.sliced(length);
            return true;
        }
        if (kind == earlierText) {
            quint64 offset = 0;
            quint64 length = 0;
            if (!::take(in, &offset) || !::take(in, &length) || offset > quint64(recordOffset) ||
                length > quint64(recordOffset) - offset)
                return false;
            const auto known = m_known.constFind(qint64(offset));
            if (known != m_known.cend() && known->second == qint64(length))
                *text = known->first;
            else
                *text = textFromUtf8(m_all.sliced(qsizetype(offset), qsizetype(length)));
            return true;
        }
        quint64 length = 0;
        if (kind != inlineText || !::take(in, &length) || length > quint64(in.size()))
            return false;
        const qsizetype offset = m_all.size() - in.size();
        *text = textFromUtf8(in.first(qsizetype(length)));
        if (text->size() >= shortestReferencedText)
            m_recordTexts.append({offset, {*text, qint64(length)}});
        in = in.sliced(qsizetype(length));
        return true;
    }

    // The record read is whole: later records may refer to its texts.
    void recordDone()
    {
        for (const auto &[offset, text] : std::as_const(m_recordTexts))
            m_known.insert(offset, text);
        m_recordTexts.clear();
    }
    void recordCut() { m_recordTexts.clear(); }

    // Every large text of the whole records: the text, where it starts, its bytes.
    QList<std::tuple<QString, qint64, qint64>> known() const
    {
        QList<std::tuple<QString, qint64, qint64>> texts;
        for (auto it = m_known.cbegin(); it != m_known.cend(); ++it)
            texts.append({it->first, it.key(), it->second});
        return texts;
    }

private:
    QByteArrayView m_all;
    QHash<qint64, std::pair<QString, qint64>> m_known;
    QList<std::pair<qint64, std::pair<QString, qint64>>> m_recordTexts;
};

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
    Decoded decoded = decodeAll(bytes);
    // A record cut short would hide every record appended after it.
    if (decoded.wholeBytes < m_size && ::ftruncate(m_fd, decoded.wholeBytes) == 0) {
        m_size = decoded.wholeBytes;
        ::lseek(m_fd, m_size, SEEK_SET);
    }
    remember(decoded.texts, decoded.batches);
    return decoded.batches;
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
    SpannedTexts added;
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
            if (text == &write.text && referable(write)) {
                put(head, storedText);
                put(head, quint8(write.digest.size()));
                head.append(write.digest);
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
    remember(added, {writes});
    return true;
}

// Notes the large texts written out and what each key holds after the
// batches; only texts that some key still holds can come again.
void PendingLog::remember(const SpannedTexts &added, const QList<Batch> &batches)
{
    for (const auto &[text, span] : added)
        m_texts.insert(text.constData(), Known{text, span});
    for (const Batch &writes : batches) {
        for (const Write &write : writes)
            m_holders.insert({write.section, write.key}, write.text);
    }
    QSet<const QChar *> held;
    for (const QString &text : std::as_const(m_holders))
        held.insert(text.constData());
    m_texts.removeIf([&held](const auto &it) { return !held.contains(it.key()); });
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

bool PendingLog::referable(const Write &write) const
{
    return !write.digest.isEmpty() && write.digest.size() <= 255 &&
           write.text.size() >= shortestReferencedText;
}

qsizetype PendingLog::charsToWrite(const Batch &writes) const
{
    qsizetype chars = 0;
    for (const Write &write : writes)
        chars += write.section.size() + write.key.size() +
                 (findText(write.text) || referable(write) ? 0 : write.text.size());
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
    Decoded decoded = decodeAll(bytes);
    if (wholeBytes)
        *wholeBytes = decoded.wholeBytes;
    return decoded.batches;
}

PendingLog::Decoded PendingLog::decodeAll(QByteArrayView bytes)
{
    Decoded decoded;
    TextReader reader(bytes);
    QByteArrayView in = bytes;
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
            whole = reader.take(start, in, &write.section) && reader.take(start, in, &write.key) &&
                    reader.take(start, in, &write.text, &write.digest);
            if (whole)
                batch.append(std::move(write));
        }
        if (!whole || !in.startsWith(QByteArrayView(recordEnd, sizeof recordEnd))) {
            reader.recordCut();
            break;
        }
        in = in.sliced(sizeof recordEnd);
        reader.recordDone();
        decoded.batches.append(std::move(batch));
        decoded.wholeBytes = bytes.size() - in.size();
    }
    for (const auto &[text, offset, length] : reader.known())
        decoded.texts.append({text, Span{offset, length}});
    return decoded;
}
