/*
 * Supplies the system's clocks and time text, formatting with the locale's long time format once
 * the constructor has cut its zone out. A tokenizer splits the format into runs of one letter,
 * quoted literals and other separators; each zone token is emptied along with the blanks and
 * brackets next to it, and the tokens are joined again.
 */
#include "QtClock.h"

#include <QList>
#include <algorithm>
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
    // Only an unquoted run of t is the zone; a t inside quotes is text.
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
                    // In 'o''clock' the doubled quote is stepped over as a pair; an unclosed quote
                    // runs to the end of the format.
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
            // Only repeats of one letter join: "HHmm" gives "HH" and "mm".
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
    // Nanoseconds are cut, not rounded, to whole ms.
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
    QList<Token> tokens = tokenize(longFormat);
    const auto isSeparator = [&tokens](qsizetype k) {
        return k >= 0 && k < tokens.size() && tokens.at(k).kind == Token::Kind::Separator;
    };
    // Blanks and brackets belong to the zone; other separators, such as the
    // point of an abbreviation before it, stay.
    const auto opensZone = [](QChar c) {
        return c.isSpace() || c == u'(' || c == u'[' || c == u',';
    };
    const auto closesZone = [](QChar c) { return c.isSpace() || c == u')' || c == u']'; };
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        if (!tokens.at(k).isZone())
            continue;
        // The token stays, emptied, so the indices of its neighbours hold.
        tokens[k].text.clear();
        if (isSeparator(k - 1)) {
            QString &before = tokens[k - 1].text;
            // For "HH:mm:ss (t)" the " (" before loses its bracket and blank, and the ")" after
            // goes too, leaving "HH:mm:ss".
            while (!before.isEmpty() && opensZone(before.back()))
                before.chop(1);
        }
        // Between two parts of the time, the blank after the zone keeps them apart.
        const auto isPart = [](const Token &t) { return t.kind != Token::Kind::Separator; };
        const bool between = std::any_of(tokens.cbegin(), tokens.cbegin() + k, isPart) &&
                             std::any_of(tokens.cbegin() + k + 1, tokens.cend(), isPart);
        // For "h:mm (t) AP" the ") " after loses its bracket but keeps the blank, so the result is
        // "h:mm AP" and not "h:mmAP".
        if (isSeparator(k + 1)) {
            QString &after = tokens[k + 1].text;
            while (!after.isEmpty() && closesZone(after.front()) &&
                   !(between && after.front().isSpace()))
                after.remove(0, 1);
        }
    }
    QString out;
    for (const Token &token : tokens)
        out += token.text;
    out = out.trimmed();
    // Trimmed, a format of the zone alone is empty and falls back to hours, minutes and seconds.
    return out.isEmpty() ? QStringLiteral("HH:mm:ss") : out;
}
