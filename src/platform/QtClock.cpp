#include "QtClock.h"

#include <QList>
#include <ctime>

namespace {

struct Token
{
    enum class Kind
    {
        Field,     // a run of one format letter
        Quoted,    // literal text in single quotes
        Separator, // unquoted characters that are no letters
    };
    Kind kind;
    QString text;
    bool isZone() const { return kind == Kind::Field && text.startsWith(u't'); }
};

QList<Token> tokenize(const QString &format)
{
    QList<Token> tokens;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        qsizetype end = i + 1;
        Token::Kind kind = Token::Kind::Separator;
        if (c == u'\'') {
            kind = Token::Kind::Quoted;
            // Up to the closing quote; two quotes in a row stand for one.
            while (end < format.size()) {
                if (format.at(end) == u'\'') {
                    if (end + 1 < format.size() && format.at(end + 1) == u'\'') {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
        } else if (c.isLetter()) {
            kind = Token::Kind::Field;
            while (end < format.size() && format.at(end) == c)
                ++end;
        } else {
            while (end < format.size() && !format.at(end).isLetter() && format.at(end) != u'\'')
                ++end;
        }
        tokens.append({kind, format.mid(i, end - i)});
        i = end;
    }
    return tokens;
}

} // namespace

QtClock::QtClock(const QLocale &locale)
    : m_locale(locale), m_format(timeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat)))
{
}

qint64 QtClock::monotonicMs() const
{
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
        clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

QDateTime QtClock::localNow() const
{
    return QDateTime::currentDateTime();
}

QString QtClock::timeText(const QTime &time) const
{
    return m_locale.toString(time, m_format);
}

QString QtClock::timeFormatWithoutZone(const QString &longFormat)
{
    const QList<Token> tokens = tokenize(longFormat);
    QList<bool> dropped(tokens.size(), false);
    const auto isSeparator = [&tokens](qsizetype k) {
        return k >= 0 && k < tokens.size() && tokens.at(k).kind == Token::Kind::Separator;
    };
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        if (!tokens.at(k).isZone())
            continue;
        dropped[k] = true;
        const bool first = k == 0;
        const bool last = k + 1 == tokens.size() || (k + 2 == tokens.size() && isSeparator(k + 1));
        // The separator that joins the zone to the time goes with it; a zone
        // at an end also takes what closes or opens it, such as "(t)".
        if (first) {
            if (isSeparator(k + 1))
                dropped[k + 1] = true;
            continue;
        }
        if (isSeparator(k - 1))
            dropped[k - 1] = true;
        if (last && isSeparator(k + 1))
            dropped[k + 1] = true;
    }
    QString out;
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        if (!dropped.at(k))
            out += tokens.at(k).text;
    }
    out = out.trimmed();
    return out.isEmpty() ? QStringLiteral("HH:mm:ss") : out;
}
