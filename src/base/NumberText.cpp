/*
 * Converts between doubles and decimal text without the C library's locale. parse() walks the text
 * with a Reader that skips blanks, tabs and line feeds everywhere, and collects up to 800
 * significant digits with a decimal scale. It then rebuilds a canonical "digitsEscale" text so
 * that std::from_chars rounds only once. format() lets to_chars round to 15 significant digits,
 * splits that into sign, digit string and exponent, and lays them out in plain or E notation with
 * the locale's decimal separator.
 */
#include "NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace {

// from_chars rounds correctly from this many digits on; later digits only
// matter as a sticky "something nonzero follows".
constexpr std::size_t maxKeptDigits = 800;
// Decimal magnitudes safely outside the range of a double, either way.
constexpr long long overflowMagnitude = 310;
constexpr long long underflowMagnitude = -330;
// Exponent digits stop accumulating once this is reached, so a long run of them cannot overflow a
// long long; such an exponent already lies far past both magnitude bounds.
constexpr long long exponentLimit = 1'000'000'000;

bool isIgnored(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Walks a text while skipping the characters that parse ignores.
class Reader
{
public:
    // Skipping in the constructor and after each advance means peek() never sees an ignored
    // character, so "1 2" reads as 12; at the end peek() gives a null QChar, which passes no sign,
    // digit or letter test.
    explicit Reader(QStringView text) : m_text(text) { skip(); }

    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }
    void advance()
    {
        ++m_pos;
        skip();
    }
    qsizetype position() const { return m_pos; }
    void rewind(qsizetype pos) { m_pos = pos; }

private:
    void skip()
    {
        while (m_pos < m_text.size() && isIgnored(m_text.at(m_pos)))
            ++m_pos;
    }

    QStringView m_text;
    qsizetype m_pos = 0;
};

struct Scientific
{
    bool negative = false;
    std::string digits; // significant digits, no trailing zeros
    int exponent = 0;   // decimal exponent of the first digit
};

// Splits the output of to_chars in scientific notation.
Scientific splitScientific(const char *first, const char *last)
{
    Scientific s;
    const char *p = first;
    if (p != last && *p == '-') {
        s.negative = true;
        ++p;
    }
    for (; p != last && *p != 'e'; ++p) {
        if (*p != '.')
            s.digits.push_back(*p);
    }
    if (p != last) {
        ++p; // 'e'
        if (p != last && *p == '+')
            ++p;
        std::from_chars(p, last, s.exponent);
    }
    // Trailing zeros go so that format() never writes them, but one digit always stays:
    // "1.50000000000000e+03" gives digits "15" and exponent 3.
    while (s.digits.size() > 1 && s.digits.back() == '0')
        s.digits.pop_back();
    return s;
}

// from_chars reports result_out_of_range for a text above the largest double, so only a text that
// reads back passes.
bool fitsDouble(const char *first, const char *last)
{
    double check = 0;
    return std::from_chars(first, last, check).ec == std::errc();
}

Scientific roundToSignificant(double value)
{
    std::array<char, 64> buf{};
    const int precision = NumberText::significantDigits - 1;
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                             std::chars_format::scientific, precision);
    // Precision 14 gives 15 significant digits. For 1.7976931348623157e308 the rounded
    // 1.79769313486232e308 lies above the largest double and fails here; the cut below gives
    // 1.79769313486231e308.
    if (fitsDouble(buf.data(), res.ptr))
        return splitScientific(buf.data(), res.ptr);

    // Next to the largest double, rounding up would leave the range and the
    // text could not be read back, so the digits are cut instead.
    res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific,
                        precision + 3);
    // Eighteen digits are produced and the surplus is cut, so the value is truncated to 15 digits
    // rather than rounded.
    Scientific s = splitScientific(buf.data(), res.ptr);
    if (s.digits.size() > std::size_t(NumberText::significantDigits))
        s.digits.resize(NumberText::significantDigits);
    while (s.digits.size() > 1 && s.digits.back() == '0')
        s.digits.pop_back();
    return s;
}

} // namespace

std::optional<double> NumberText::parse(QStringView text)
{
    Reader in(text);
    bool negative = false;
    if (in.peek() == u'+' || in.peek() == u'-') {
        negative = in.peek() == u'-';
        in.advance();
    }

    // value = digits x 10^(exponent + dropped - fractionDigits)
    std::string digits;
    // Leading zeros are never stored but still count as fraction digits: "0.05" keeps digits "5"
    // with fractionDigits 2, so the value is 5e-2.
    long long fractionDigits = 0;
    long long dropped = 0;
    bool sticky = false;
    bool anyDigit = false;
    bool afterPoint = false;
    while (!in.atEnd()) {
        const QChar c = in.peek();
        if (c == u'.' && !afterPoint) {
            afterPoint = true;
        } else if (isDigit(c)) {
            anyDigit = true;
            const char d = char(c.unicode());
            // Once 800 digits are kept, further integer digits only raise the scale through
            // dropped, and further fraction digits matter only to sticky.
            if (digits.size() < maxKeptDigits) {
                if (!digits.empty() || d != '0')
                    digits.push_back(d);
                if (afterPoint)
                    ++fractionDigits;
            } else {
                sticky = sticky || d != '0';
                if (!afterPoint)
                    ++dropped;
            }
        } else {
            break;
        }
        in.advance();
    }
    // No digit at all, as in "", "-" or "abc", reads as positive zero.
    if (!anyDigit)
        return 0.0;

    long long exponent = 0;
    if (in.peek() == u'e' || in.peek() == u'E') {
        const qsizetype mark = in.position();
        in.advance();
        bool negativeExponent = false;
        if (in.peek() == u'+' || in.peek() == u'-') {
            negativeExponent = in.peek() == u'-';
            in.advance();
        }
        if (isDigit(in.peek())) {
            while (isDigit(in.peek())) {
                if (exponent < exponentLimit)
                    exponent = exponent * 10 + (in.peek().unicode() - u'0');
                in.advance();
            }
            if (negativeExponent)
                exponent = -exponent;
        } else {
            in.rewind(mark); // an "E" without digits is not part of the number
        }
    }

    const double zero = negative ? -0.0 : 0.0;
    // Only zeros were read, so the sign survives as a signed zero.
    if (digits.empty())
        return zero;
    // The appended 1 one place below the kept digits tells from_chars that the cut tail was
    // nonzero, so a seeming tie is not rounded as one; --dropped keeps the value's scale
    // unchanged.
    if (sticky) {
        digits.push_back('1');
        --dropped;
    }

    const long long scale = exponent + dropped - fractionDigits;
    // Magnitude is the decimal exponent of the leading digit plus one: "1e309" gives 309 + 1 =
    // 310, which passes and is left to from_chars, while "1e310" gives 311 and fails at once.
    const long long magnitude = scale + static_cast<long long>(digits.size());
    if (magnitude > overflowMagnitude)
        return std::nullopt;
    if (magnitude < underflowMagnitude)
        return zero;

    std::string canonical;
    canonical.reserve(digits.size() + 24);
    if (negative)
        canonical.push_back('-');
    canonical += digits;
    canonical.push_back('e');
    canonical += std::to_string(scale);

    double value = 0;
    const auto res = std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
    // Between the coarse bounds from_chars decides: out of range above means no value, below means
    // a signed zero.
    if (res.ec == std::errc::result_out_of_range)
        return magnitude > 0 ? std::nullopt : std::optional<double>(zero);
    if (res.ec != std::errc())
        return zero;
    return value;
}

QString NumberText::format(double value, const QLocale &locale)
{
    if (!std::isfinite(value))
        return QStringLiteral("Error!");
    if (value == 0)
        return QStringLiteral("0");

    const Scientific s = roundToSignificant(value);
    const auto digitCount = int(s.digits.size());
    const QString separator = locale.decimalPoint();
    QString out;
    out.reserve(32);
    if (s.negative)
        out += u'-';

    // E notation: 1.5e15 gives digits "15" and exponent 15, written "1.5E+15" with the locale's
    // separator; 1e-6 gives "1E-06".
    if (s.exponent >= significantDigits || s.exponent < -5) {
        out += QLatin1Char(s.digits.front());
        if (digitCount > 1) {
            out += separator;
            out += QLatin1String(s.digits.data() + 1, digitCount - 1);
        }
        out += u'E';
        out += s.exponent < 0 ? u'-' : u'+';
        const int magnitude = std::abs(s.exponent);
        if (magnitude < 10)
            out += u'0';
        out += QString::number(magnitude);
        return out;
    }

    // 0.00001234 has exponent -5: "0", the separator, four zeros, then "1234".
    if (s.exponent < 0) {
        out += u'0';
        out += separator;
        out += QString(-s.exponent - 1, u'0');
        out += QLatin1String(s.digits.data(), digitCount);
        return out;
    }

    const int wholeDigits = s.exponent + 1;
    // All digits are whole: 1200 has digits "12" and wholeDigits 4, so two zeros pad it.
    if (digitCount <= wholeDigits) {
        out += QLatin1String(s.digits.data(), digitCount);
        out += QString(wholeDigits - digitCount, u'0');
        return out;
    }
    out += QLatin1String(s.digits.data(), wholeDigits);
    out += separator;
    out += QLatin1String(s.digits.data() + wholeDigits, digitCount - wholeDigits);
    return out;
}
