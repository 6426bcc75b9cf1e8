/*
 * Applies the entry rules to one of TimerWatch's hours, minutes or seconds texts. A TimeField owns
 * no text: every call reaches the watch's TextField chosen by its Which, so the rules and the
 * engine work on the same value.
 */
#include "TimeField.h"

#include "NumberText.h"
#include "TextField.h"
#include "TimerWatch.h"

TimeField::TimeField(TimerWatch &watch, Which which) : m_watch(watch), m_which(which)
{
}

TextField &TimeField::text()
{
    // Seconds breaks out to the final return, so every path returns a field.
    switch (m_which) {
    case Which::Hours:
        return m_watch.hoursText();
    case Which::Minutes:
        return m_watch.minutesText();
    case Which::Seconds:
        break;
    }
    return m_watch.secondsText();
}

const TextField &TimeField::text() const
{
    // The const version reuses the non-const lookup; it only hands back a const reference.
    return const_cast<TimeField *>(this)->text();
}

int TimeField::upperBound() const
{
    return m_which == Which::Hours ? 99 : 59;
}

void TimeField::clearOnEntry()
{
    text().set(QString());
}

bool TimeField::filterKey(QChar key) const
{
    // Backspace always passes, so a full field can still be shortened.
    if (key.unicode() == backspace)
        return true;
    // The whole text counts, whatever is selected in it.
    if (text().text().size() >= 2)
        return false;
    // With "12" in the field any digit is refused.
    return key >= u'0' && key <= u'9';
}

void TimeField::normaliseOnExit()
{
    TextField &field = text();
    // The value is parsed again on each call, because each set changes the text; text that does
    // not parse counts as 0.
    const auto value = [&field] { return NumberText::parse(field.text()).value_or(0.0); };
    const auto format = [this](double v) { return NumberText::format(v, m_watch.locale()); };

    if (value() < 0)
        field.set(QStringLiteral("0"));
    // "75" in the minutes becomes "59", and "120" in the hours becomes "99".
    if (value() > upperBound())
        field.set(QString::number(upperBound()));

    // Hours never take a leading zero; minutes and seconds take two digits
    // in Watch mode, so the frame reads like a clock.
    const QString &mode = m_watch.modeText().text();
    if (m_which != Which::Hours && mode == TimerWatch::watchMode) {
        if (field.isEmpty())
            field.set(QStringLiteral("00"));
        // In Watch mode a minutes "5" becomes "05".
        if (value() < 10)
            field.set(QLatin1Char('0') + format(value()));
    } else if (m_which == Which::Hours || mode == TimerWatch::timerMode) {
        if (field.isEmpty())
            field.set(QStringLiteral("0"));
        // This drops a leading zero: "05" becomes "5".
        if (value() < 10)
            field.set(format(value()));
    }
}
