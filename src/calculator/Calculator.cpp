/*
 * Implements the calculator model on texts alone. Each operation parses the display or the stored
 * operand with NumberText, computes in double and writes the formatted result back through
 * setDisplay(); the display's reaction turns commas into points and its observer emits
 * displayChanged. The new-entry marker decides whether the next digit replaces or extends the
 * display. evaluatePending() combines the stored operand and the display under the pending
 * operator. Failed parses and non-finite results end in errorReset(), and the memory is read and
 * written through the settings store.
 */
#include "Calculator.h"

#include "NumberText.h"
#include "PersistedValues.h"
#include "SettingsStore.h"
#include "SystemClipboard.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {

const QString marked = QStringLiteral("k");

bool isOperator(const QString &op)
{
    return op == u"+" || op == u"-" || op == u"x" || op == u"/" || op == u"^";
}

// The decimal exponent of the value's leading digit after rounding to 15 significant digits, read
// from the exponent to_chars writes; 86251.76 gives 4.
int decimalExponent(double value)
{
    std::array<char, 64> buf{};
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific,
                      NumberText::significantDigits - 1);
    const auto *e = std::find(buf.data(), res.ptr, 'e');
    int exponent = 0;
    if (e != res.ptr) {
        const char *p = e + 1;
        if (p != res.ptr && *p == '+')
            ++p;
        std::from_chars(p, res.ptr, exponent);
    }
    return exponent;
}

// A sum or difference of two 15-digit numbers is exact at the 15th digit of
// the larger one; anything below that is binary noise (86251.76 - 86250.82
// would otherwise show 0.939999999987776).
double roundAtOperandPrecision(double result, double left, double right)
{
    const double larger = std::max(std::abs(left), std::abs(right));
    if (result == 0 || larger == 0 || !std::isfinite(result))
        return result;
    // Place is the decimal position of the larger operand's 15th digit: 86251.76 has exponent 4,
    // so place is -10 and 0.939999999987776 is rounded at 1e-10 to 0.94. A rounding that overflows
    // leaves the result unrounded.
    const int place = decimalExponent(larger) - (NumberText::significantDigits - 1);
    double rounded = 0;
    if (place >= 0) {
        const double unit = std::pow(10.0, place);
        rounded = std::round(result / unit) * unit;
    } else if (place >= -300) {
        const double scale = std::pow(10.0, -place);
        rounded = std::round(result * scale) / scale;
    } else {
        // 10^-place itself would overflow; scale in two steps.
        const double rest = std::pow(10.0, -place - 300);
        rounded = std::round(result * 1e300 * rest) / rest / 1e300;
    }
    return std::isfinite(rounded) ? rounded : result;
}

} // namespace

Calculator::Calculator(SettingsStore &store, SystemClipboard &clipboard, QLocale locale,
                       QObject *parent)
    : QObject(parent), m_store(store), m_clipboard(clipboard), m_locale(std::move(locale))
{
    // Writes nest: set() runs normaliseDisplay(), which may write again, and only then the
    // observer, which reads the current text; a write with commas therefore emits displayChanged
    // twice, both times with the text holding points.
    m_display.setReaction([this] { normaliseDisplay(); });
    m_display.setObserver([this] { emit displayChanged(m_display.text()); });
}

void Calculator::setDisplay(const QString &text)
{
    m_display.set(text);
}

void Calculator::normaliseDisplay()
{
    // All commas go in one replacement; the rewrite runs this reaction once
    // more, which finds none, so the depth never grows with the text.
    if (!m_display.text().contains(u','))
        return;
    QString text = m_display.text();
    text.replace(u',', u'.');
    m_display.set(text);
}

std::optional<double> Calculator::displayValue() const
{
    return NumberText::parse(m_display.text());
}

bool Calculator::showResult(double value)
{
    if (!std::isfinite(value))
        return false;
    setDisplay(NumberText::format(value, m_locale));
    return true;
}

void Calculator::setMarker(bool set)
{
    m_newEntryMarker = set ? marked : QString();
}

void Calculator::setMemoryAvailable(bool available)
{
    if (m_memoryAvailable == available)
        return;
    m_memoryAvailable = available;
    emit memoryAvailableChanged(available);
}

bool Calculator::evaluatePending()
{
    if (m_pendingOperator.isEmpty())
        return true;
    // Texts without a number, such as "Error!" or an empty display, read as 0; only an operand
    // beyond the range of a double fails here.
    const std::optional<double> right = NumberText::parse(m_display.text());
    const std::optional<double> left = NumberText::parse(m_storedOperand);
    if (!right || !left)
        return false;
    const double s = *left;
    const double d = *right;
    double result = 0;
    // Only sums and differences are rounded at the operands' precision; "^" is the remaining
    // operator and goes to pow.
    if (m_pendingOperator == u"+")
        result = roundAtOperandPrecision(s + d, s, d);
    else if (m_pendingOperator == u"-")
        result = roundAtOperandPrecision(s - d, s, d);
    else if (m_pendingOperator == u"x")
        result = s * d;
    else if (m_pendingOperator == u"/")
        result = s / d;
    else
        result = std::pow(s, d);
    // Division by zero, 0/0 or an overflowing result is not finite, so showResult refuses it and
    // the caller resets.
    return showResult(result);
}

void Calculator::errorReset()
{
    setDisplay(errorMessage);
    m_pendingOperator.clear();
    m_storedOperand.clear();
    // With the marker set, the next digit replaces "Error!" instead of extending it.
    setMarker(true);
}

void Calculator::pressOperator(const QString &op)
{
    if (!isOperator(op))
        return;
    // With the marker set, the display still holds the left operand or a result, so a second
    // operator in a row only replaces the pending one, without evaluating.
    if (m_newEntryMarker != marked && !evaluatePending()) {
        errorReset();
        return;
    }
    m_pendingOperator = op;
    setMarker(true);
    m_storedOperand = m_display.text();
}

void Calculator::pressEquals()
{
    // Unlike an operator, "=" evaluates even with the marker set: 5, "+", "=" takes the display 5
    // as right operand and shows 10.
    if (!evaluatePending()) {
        errorReset();
        return;
    }
    m_pendingOperator.clear();
    setMarker(true);
    m_storedOperand.clear();
}

void Calculator::pressDigit(QChar digit)
{
    if (digit < u'0' || digit > u'9')
        return;
    if (m_newEntryMarker.isEmpty()) {
        setDisplay(m_display.text() + digit);
    } else {
        setDisplay(QString(digit));
        setMarker(false);
    }
}

void Calculator::pressPoint()
{
    // The marker is left alone, so after a result the next digit still replaces the whole display,
    // point included.
    if (!m_display.text().contains(u'.'))
        setDisplay(m_display.text() + u'.');
}

void Calculator::negate()
{
    const std::optional<double> x = displayValue();
    if (!x || !showResult(-*x))
        errorReset();
}

void Calculator::deleteLast()
{
    const QString &text = m_display.text();
    if (text.isEmpty())
        return;
    qsizetype cut = 1;
    // A character outside the BMP goes as a whole, not half a surrogate pair.
    if (text.size() >= 2 && text.back().isLowSurrogate() &&
        text.at(text.size() - 2).isHighSurrogate())
        cut = 2;
    setDisplay(text.left(text.size() - cut));
}

void Calculator::clearAll()
{
    // The marker is cleared rather than set; with the display empty, the next digit becomes the
    // whole entry either way.
    setDisplay(QString());
    m_pendingOperator.clear();
    m_storedOperand.clear();
    setMarker(false);
}

template <typename Function> void Calculator::applyFunction(Function f)
{
    const std::optional<double> x = displayValue();
    if (!x || !showResult(f(*x))) {
        errorReset();
        return;
    }
    setMarker(true);
}

void Calculator::squareRoot()
{
    const std::optional<double> x = displayValue();
    if (!x) {
        errorReset();
        return;
    }
    // A negative radicand shows a message and leaves the pending operator, stored operand and
    // marker as they were.
    if (*x < 0) {
        setDisplay(complexMessage);
        return;
    }
    applyFunction([](double v) { return std::sqrt(v); });
}

void Calculator::insertPi()
{
    setDisplay(piText);
}

void Calculator::percent()
{
    applyFunction([](double v) { return v / 100; });
}

void Calculator::square()
{
    applyFunction([](double v) { return v * v; });
}

void Calculator::exponential()
{
    applyFunction([](double v) { return std::exp(v); });
}

void Calculator::naturalLog()
{
    // log of 0 is -inf and of a negative number NaN: both end in "Error!".
    applyFunction([](double v) { return std::log(v); });
}

void Calculator::reciprocal()
{
    applyFunction([](double v) { return 1 / v; });
}

void Calculator::memoryStore()
{
    const std::optional<double> x = displayValue();
    if (!x) {
        // A number the calculator cannot hold is no value to remember.
        errorReset();
        return;
    }
    // Zero is refused with a message, so this method never writes zero as the memory; a nonzero
    // display text is stored verbatim, not reformatted.
    if (*x == 0) {
        setDisplay(zeroMemoryMessage);
    } else {
        if (!m_store.writeValue(PersistedValues::calcEntries, PersistedValues::memory,
                                m_display.text())) {
            // The earlier memory, if any, is still there and stays available.
            errorReset();
            return;
        }
        setMemoryAvailable(true);
    }
    setMarker(true);
}

void Calculator::memoryRecall()
{
    if (!m_memoryAvailable)
        return;
    // An absent key reads as "0"; no value means the read itself failed.
    const std::optional<QString> text = m_store.readValue(
        PersistedValues::calcEntries, PersistedValues::memory, QStringLiteral("0"));
    if (!text) {
        errorReset();
        return;
    }
    setDisplay(*text);
    setMarker(true);
}

void Calculator::memoryClear()
{
    if (!m_memoryAvailable)
        return;
    if (!m_store.writeValue(PersistedValues::calcEntries, PersistedValues::memory, QString())) {
        // The value is still stored, so "MR" and "MC" stay usable.
        errorReset();
        return;
    }
    setMemoryAvailable(false);
    setMarker(true);
}

void Calculator::loadMemoryState()
{
    const std::optional<QString> text = m_store.readValue(
        PersistedValues::calcEntries, PersistedValues::memory, QStringLiteral("0"));
    if (!text)
        return;
    const std::optional<double> value = NumberText::parse(*text);
    // An empty or zero text counts as no memory, which is how memoryClear() leaves it; a nonzero
    // value or one beyond the range of a double counts as stored.
    if (!value || *value != 0)
        setMemoryAvailable(true);
}

bool Calculator::typeCharacter(char32_t c)
{
    // With the marker set, the display is emptied before any character is handled, operators and
    // "=" included; an empty display then reads as 0 in evaluatePending().
    if (m_newEntryMarker == marked) {
        setMarker(false);
        setDisplay(QString());
    }

    auto typedOperator = [this](const QString &op) {
        if (!evaluatePending()) {
            errorReset();
            return false;
        }
        m_pendingOperator = op;
        setMarker(true);
        m_storedOperand = m_display.text();
        return false;
    };

    switch (c) {
    case U'+':
        return typedOperator(QStringLiteral("+"));
    case U'-':
        return typedOperator(QStringLiteral("-"));
    case U'/':
        return typedOperator(QStringLiteral("/"));
    case U'x':
    case U'*':
        return typedOperator(QStringLiteral("x"));
    case U'=':
        if (!evaluatePending()) {
            errorReset();
            return false;
        }
        m_pendingOperator.clear();
        m_storedOperand.clear();
        return false;
    case U'c':
        clearAll();
        return false;
    case U'\b':
        return true;
    case U'.':
        return !m_display.text().contains(u'.');
    // Digits pass on to the field; any other character, "\r" and control characters such as Ctrl+V
    // (22) included, is swallowed.
    default:
        return c >= U'0' && c <= U'9';
    }
}

void Calculator::copyResult()
{
    // Each step's failure is ignored; the write is tried even after a failed clear.
    m_clipboard.clear();
    m_clipboard.writeText(m_display.text());
}

void Calculator::pasteNumber()
{
    const ClipboardRead read = m_clipboard.readText();
    // A failed or non-text read becomes an empty text, which parses as 0 and so shows "0".
    QString text = read.status == ClipboardRead::Status::Text ? read.text : QString();
    // Only the first comma becomes a point: "1,234,5" reads as 1.234, the number ending at the
    // second comma.
    const qsizetype comma = text.indexOf(u',');
    if (comma >= 0)
        text[comma] = u'.';
    const std::optional<double> value = NumberText::parse(text);
    if (!value)
        return;
    // The number is formatted with the locale and then normalised by the display's reaction; only
    // a number beyond the range of a double leaves the display unchanged.
    setDisplay(NumberText::format(*value, m_locale));
}
