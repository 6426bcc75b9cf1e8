#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>
#include <optional>

// Numbers kept as text. parse() reads the leading number of a text with "." as
// the only decimal separator; format() writes at most 15 significant digits
// with the locale's decimal separator. Neither depends on the C library's
// locale, so a German LC_NUMERIC cannot turn "." into ",".
class NumberText
{
public:
    // The number at the start of the text; blanks, tabs and line feeds count
    // for nothing wherever they stand. A text without a leading number reads
    // as 0. No value when the number lies beyond the range of a double; a
    // number too small for a double reads as zero.
    static std::optional<double> parse(QStringView text);

    // At most 15 significant digits, no grouping, trailing zeros dropped.
    // Plain notation for decimal exponents from -5 to 14, otherwise a
    // mantissa, "E", the exponent's sign and at least two digits. Negative
    // zero is written "0". Every result reads back through parse() once a
    // "," separator has become ".".
    static QString format(double value, const QLocale &locale);

    static constexpr int significantDigits = 15;
};
