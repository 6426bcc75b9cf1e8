#pragma once

#include <QChar>

class TextField;
class TimerWatch;

// The entry rules of one of the three time fields: emptied on entry, at most
// two digits typed, bounded and tidied on leaving in the form of the current
// mode. The text itself is the TimerWatch's hours, minutes or seconds text.
// Texts the engine writes do not pass through these rules.
class TimeField
{
public:
    enum class Which
    {
        Hours,
        Minutes,
        Seconds,
    };

    static constexpr char16_t backspace = 8;

    TimeField(TimerWatch &watch, Which which);

    Which which() const { return m_which; }
    TextField &text();
    const TextField &text() const;
    // 99 for the hours, 59 for minutes and seconds.
    int upperBound() const;

    // Click and focus-in: the value is always typed afresh.
    void clearOnEntry();
    // A typed character: true lets it through, false swallows it.
    bool filterKey(QChar key) const;
    // Focus-out: bounds the text and writes it in the current mode's form.
    void normaliseOnExit();

private:
    TimerWatch &m_watch;
    const Which m_which;
};
