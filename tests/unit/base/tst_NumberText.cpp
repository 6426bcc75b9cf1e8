/*
 * Checks NumberText's two directions. parse reads the leading number of a text, skipping blanks,
 * tabs and line feeds, stopping at the first character that cannot continue it, yielding 0 when no
 * number is found and no value when the number lies beyond the double range. format writes at most
 * 15 significant digits with the locale's decimal separator and no grouping, in plain form for
 * moderate magnitudes and as "E" with a sign and at least two exponent digits otherwise. Random
 * and extreme doubles are formatted, read back and formatted again to check that the text is
 * stable, and both directions are checked under a C library locale with a decimal comma.
 */
#include "NumberText.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <bit>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <limits>

namespace {

// US English writes "." as decimal separator and German writes ",", so each text is checked in
// both forms.
const QLocale dotLocale(QLocale::English, QLocale::UnitedStates);
const QLocale commaLocale(QLocale::German, QLocale::Germany);

// parse stops at a comma ("1,5" reads as 1), so text written for a comma locale is turned back
// into points before reading.
QString normalised(QString text)
{
    return text.replace(u',', u'.');
}

// Significant digits of a format() result: the mantissa's digits without
// leading zeros.
int significantDigitsOf(const QString &text)
{
    // The mantissa is everything before "E"; for "-1.23E-06" that is "-1.23", which becomes "123"
    // and counts 3 digits.
    QString mantissa = text.section(u'E', 0, 0);
    mantissa.remove(u'-').remove(u'.').remove(u',');
    // Leading zeros are dropped but one character is always kept: "0.0001" gives "00001" and then
    // "1", while "0" stays "0"; both count 1.
    while (mantissa.size() > 1 && mantissa.startsWith(u'0'))
        mantissa.remove(0, 1);
    return int(mantissa.size());
}

bool sameDouble(double a, double b)
{
    // Comparing bit patterns tells 0.0 from -0.0 and demands the exact double, not merely an equal
    // one.
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

} // namespace

class tst_NumberText : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void format_data();
    void format();
    void negativeZeroIsWrittenAsZero();
    void roundTripOfRandomDoubles_data();
    void roundTripOfRandomDoubles();
    void extremesReadBack_data();
    void extremesReadBack();
    void independentOfTheCLibraryLocale();
};

// Rows give the text, whether it lies in the double range and, if so, the exact value expected;
// texts without a leading number expect 0.
void tst_NumberText::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inRange");
    QTest::addColumn<double>("value");

    auto row = [](const char *tag, const QString &text, double value) {
        QTest::newRow(tag) << text << true << value;
    };
    row("empty", QString(), 0);
    row("point", QStringLiteral("."), 0);
    row("minus", QStringLiteral("-"), 0);
    row("letters", QStringLiteral("abc"), 0);
    row("error message", QStringLiteral("Error!"), 0);
    row("complex message", QStringLiteral("Sorry... no complex numbers!"), 0);
    row("zero message", QStringLiteral("The value must be unequal 0!"), 0);
    row("exponent", QStringLiteral("1e3"), 1000);
    row("capital exponent", QStringLiteral("2.5E+3"), 2500);
    row("negative exponent", QStringLiteral("1e-2"), 0.01);
    row("trailing letters", QStringLiteral("12abc"), 12);
    row("second point ends", QStringLiteral("1.2.3"), 1.2);
    row("comma ends", QStringLiteral("1,5"), 1);
    // Blanks, tabs and line feeds are skipped even between digits, after the sign and inside the
    // exponent: " 1 000" reads as 1000 and "- 5 e 1" as -50.
    row("blanks inside", QStringLiteral(" 1 000"), 1000);
    row("tabs and line feeds", QStringLiteral("\t-\n4\t2 "), -42);
    row("blank after sign and in exponent", QStringLiteral("- 5 e 1"), -50);
    // A carriage return is not skipped like a blank; it ends the number, so "1\r2" reads as 1.
    row("carriage return ends", QStringLiteral("1\r2"), 1);
    row("trailing point", QStringLiteral("2."), 2);
    row("leading point", QStringLiteral(".5"), 0.5);
    row("leading zeros", QStringLiteral("007"), 7);
    row("plus sign", QStringLiteral("+5"), 5);
    // Only one sign is taken; a second sign is no digit, so nothing is read and the result is 0.
    row("two signs", QStringLiteral("--1"), 0);
    row("mixed signs", QStringLiteral("+-1"), 0);
    row("signed point exponent", QStringLiteral("-.5e1"), -5);
    // An "e" without exponent digits is ignored and the mantissa stands alone.
    row("exponent without digits", QStringLiteral("1e"), 1);
    row("exponent sign without digits", QStringLiteral("7E+x"), 7);
    row("point in exponent ends", QStringLiteral("1e3.5"), 1000);
    row("no hexadecimal", QStringLiteral("0x1A"), 0);
    // Only ASCII digits count; Arabic-Indic digits read as no number.
    row("no other digits", QStringLiteral("\u0661\u0662"), 0);
    // DBL_MAX written to 15 digits still lies within range and reads back to the nearest double;
    // the same text rounded up in the last digit is out of range (a later row).
    row("largest 15-digit text", QStringLiteral("1.79769313486231E+308"), 1.79769313486231e308);
    row("largest double", QStringLiteral("1.7976931348623157e308"), DBL_MAX);
    row("smallest subnormal", QStringLiteral("4.94065645841247E-324"),
        std::numeric_limits<double>::denorm_min());
    // Underflow reads as 0 and still counts as in range, unlike overflow, which yields no value.
    row("too small reads as zero", QStringLiteral("1e-400"), 0);
    row("below half the smallest", QStringLiteral("2e-324"), 0);
    // Exponents with more digits than any integer holds still give the mathematically right
    // answer: 0 for a zero mantissa or a tiny result, out of range for a huge one.
    row("zero with huge exponent", QStringLiteral("0e99999999999999999999"), 0);
    row("huge negative exponent", QStringLiteral("5e-99999999999999999999"), 0);
    // A thousand fraction digits still round to the double nearest one third.
    row("many fraction digits", QStringLiteral("0.") + QString(1000, u'3'), 1.0 / 3);
    // Mantissa and exponent are combined before scaling: 10^-400 times 10^400 gives exactly 1,
    // though either factor alone would underflow or overflow.
    row("tiny mantissa, large exponent",
        QStringLiteral("0.") + QString(399, u'0') + QStringLiteral("1e400"), 1);
    row("long mantissa, small exponent",
        QStringLiteral("1") + QString(2000, u'0') + QStringLiteral("e-2000"), 1);

    auto outOfRange = [](const char *tag, const QString &text) {
        QTest::newRow(tag) << text << false << 0.0;
    };
    outOfRange("above the range", QStringLiteral("1e309"));
    outOfRange("below the range", QStringLiteral("-1e309"));
    outOfRange("15 digits rounded above the largest", QStringLiteral("1.79769313486232E+308"));
    // A 1 followed by 400 zeros is 10^400 without any exponent and lies above the range.
    outOfRange("400 digits", QStringLiteral("1") + QString(400, u'0'));
    outOfRange("huge exponent", QStringLiteral("1e99999999999999999999"));
}

void tst_NumberText::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, inRange);
    QFETCH(double, value);

    const std::optional<double> parsed = NumberText::parse(text);
    QCOMPARE(parsed.has_value(), inRange);
    // Equality is exact; on failure the value read is printed with 17 digits.
    if (inRange)
        QVERIFY2(*parsed == value, qPrintable(QString::number(*parsed, 'g', 17)));
}

// The comma column is the dot text with "." replaced by ",", which works because format never
// groups digits.
void tst_NumberText::format_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("dot");
    QTest::addColumn<QString>("comma");

    auto row = [](const char *tag, double value, const char *dot) {
        const QString d = QString::fromLatin1(dot);
        QTest::newRow(tag) << value << d << QString(d).replace(u'.', u',');
    };
    row("ten", 10, "10");
    row("minus three", -3, "-3");
    row("four", 4, "4");
    row("half", 0.5, "0.5");
    row("zero", 0, "0");
    // One third is cut to 15 significant digits.
    row("third", 1.0 / 3, "0.333333333333333");
    // Rounded to 15 digits the square root of two is 1.41421356237310; the trailing zero is
    // dropped, leaving 14 digits.
    row("square root of two", std::sqrt(2.0), "1.4142135623731");
    row("e", std::exp(1.0), "2.71828182845905");
    // 0.1 + 0.2 is slightly above 0.3 in binary, but at 15 digits it is exactly 0.3.
    row("sum with noise", 0.1 + 0.2, "0.3");
    row("15 whole digits", 999999999999999, "999999999999999");
    // Sixteen whole digits cannot be shown in 15, so the exponent form is used with the mantissa
    // rounded.
    row("16 whole digits", 1234567890123456, "1.23456789012346E+15");
    // Rounding to 15 digits carries over to 1000000000000000, 16 digits, so the exponent form
    // 1E+15 follows.
    row("rounds up to 16 digits", 999999999999999.6, "1E+15");
    row("ten to the fifteen", 1e15, "1E+15");
    row("large negative", -2.5e20, "-2.5E+20");
    row("ten to the hundred", 1e100, "1E+100");
    row("small plain", 0.0001, "0.0001");
    // Plain form holds down to 0.0000123; one decade lower, 0.00000123, switches to 1.23E-06 with
    // a two-digit exponent.
    row("smallest plain", 0.0000123, "0.0000123");
    row("first exponent below", 0.00000123, "1.23E-06");
    row("tiny negative", -2.5e-10, "-2.5E-10");
    row("largest double", DBL_MAX, "1.79769313486231E+308");
    // DBL_MIN rounds to 2.22507385850720 and the trailing zero is dropped.
    row("smallest normal", DBL_MIN, "2.2250738585072E-308");
    row("smallest subnormal", std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324");
    row("no grouping", 1234567.5, "1234567.5");
}

void tst_NumberText::format()
{
    QFETCH(double, value);
    QFETCH(QString, dot);
    QFETCH(QString, comma);

    QCOMPARE(NumberText::format(value, dotLocale), dot);
    QCOMPARE(NumberText::format(value, commaLocale), comma);
}

// Negative zero prints without a minus; "-0" reads as a zero, and negating what was read gives a
// zero of the other sign, which also prints as 0.
void tst_NumberText::negativeZeroIsWrittenAsZero()
{
    QCOMPARE(NumberText::format(-0.0, dotLocale), QStringLiteral("0"));
    const std::optional<double> parsed = NumberText::parse(u"-0");
    QVERIFY(parsed && *parsed == 0);
    QCOMPARE(NumberText::format(-*parsed, commaLocale), QStringLiteral("0"));
}

void tst_NumberText::roundTripOfRandomDoubles_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("dot") << dotLocale;
    QTest::newRow("comma") << commaLocale;
}

void tst_NumberText::roundTripOfRandomDoubles()
{
    QFETCH(QLocale, locale);
    // The shape allows an optional minus, digits, an optional fraction with either separator and
    // an optional exponent of two or three digits with a sign; a plus sign, grouping or a
    // lower-case "e" fail it.
    static const QRegularExpression shape(
        QStringLiteral("^-?[0-9]+([.,][0-9]+)?(E[+-][0-9]{2,3})?$"));
    // A fixed seed replays the same 20000 values on every run, so a failure can be reproduced.
    QRandomGenerator random(20240611);
    const double denormMin = std::numeric_limits<double>::denorm_min();

    for (int i = 0; i < 20000; ++i) {
        double x = 0;
        // Even rounds take raw 64-bit patterns, skipping infinities and NaNs, and so reach every
        // exponent and the subnormals; odd rounds take a value in [-0.5, 0.5) scaled by a power of
        // ten from 10^-8 to 10^17.
        if (i % 2 == 0) {
            // Any bit pattern: every exponent, subnormals included.
            do {
                x = std::bit_cast<double>(random.generate64());
            } while (!std::isfinite(x));
        } else {
            // Values of everyday size with many digits.
            x = (random.generateDouble() - 0.5) * std::pow(10.0, random.bounded(-8, 18));
        }
        const QString text = NumberText::format(x, locale);
        QVERIFY2(shape.match(text).hasMatch(), qPrintable(text));
        // At most 15 significant digits, the count NumberText::significantDigits stands for.
        QVERIFY2(significantDigitsOf(text) <= NumberText::significantDigits, qPrintable(text));
        if (locale.decimalPoint() == u",")
            QVERIFY2(!text.contains(u'.'), qPrintable(text));

        // Points replace commas first, since parse reads only points.
        const std::optional<double> back = NumberText::parse(normalised(text));
        QVERIFY2(back.has_value(), qPrintable(text));
        // Fifteen significant digits round to within 5e-15 of the value, which 1e-14 relative
        // covers; the floor of one denorm_min covers subnormals, whose spacing is that large.
        const double tolerance = std::max(std::abs(x) * 1e-14, denormMin);
        QVERIFY2(std::abs(*back - x) <= tolerance,
                 qPrintable(text + QStringLiteral(" for ") + QString::number(x, 'g', 17)));
        // Formatting the value read back gives the same text.
        QCOMPARE(NumberText::format(*back, locale), text);
    }
}

// Values at the edges of the double range, of either sign, must yield text that reads back within
// range and with the same sign.
void tst_NumberText::extremesReadBack_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("largest") << DBL_MAX;
    QTest::newRow("most negative") << -DBL_MAX;
    QTest::newRow("smallest normal") << DBL_MIN;
    QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min();
    QTest::newRow("negative smallest subnormal") << -std::numeric_limits<double>::denorm_min();
    // The double just below the largest checks that rounding to 15 digits does not push the text
    // beyond the range.
    QTest::newRow("just below the largest") << std::nextafter(DBL_MAX, 0.0);
}

void tst_NumberText::extremesReadBack()
{
    QFETCH(double, value);
    for (const QLocale &locale : {dotLocale, commaLocale}) {
        const QString text = NumberText::format(value, locale);
        const std::optional<double> back = NumberText::parse(normalised(text));
        QVERIFY2(back.has_value(), qPrintable(text));
        // The sign must survive even for the smallest subnormals, which must not read back as a
        // zero of the other sign.
        QVERIFY2(std::signbit(*back) == std::signbit(value), qPrintable(text));
        QCOMPARE(NumberText::format(*back, locale), text);
    }
}

void tst_NumberText::independentOfTheCLibraryLocale()
{
    // QApplication hands the environment's locale to the C library; under a
    // German LC_NUMERIC printf-style code would write and expect ",".
    const char *candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE",
                                "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8"};
    // The C library may overwrite the string setlocale returns on a later call, so the name is
    // copied before switching.
    const QByteArray previous = std::setlocale(LC_NUMERIC, nullptr);
    bool switched = false;
    for (const char *name : candidates) {
        // The first installed candidate whose decimal point really is "," is kept.
        if (std::setlocale(LC_NUMERIC, name) && *std::localeconv()->decimal_point == ',') {
            switched = true;
            break;
        }
    }
    if (!switched)
        QSKIP("No C library locale with a decimal comma is installed");

    const QString text = NumberText::format(2.5, dotLocale);
    const std::optional<double> parsed = NumberText::parse(u"2.5e-1");
    const QString small = NumberText::format(1.25e-10, dotLocale);
    // Restored before any check, because a failing QCOMPARE returns at once and would leave the
    // comma locale for the tests that follow.
    std::setlocale(LC_NUMERIC, previous.constData());

    QCOMPARE(text, QStringLiteral("2.5"));
    QVERIFY(parsed && sameDouble(*parsed, 0.25));
    QCOMPARE(small, QStringLiteral("1.25E-10"));
}

// No application object is created, so the C library locale stays as the test sets it.
QTEST_APPLESS_MAIN(tst_NumberText)
#include "tst_NumberText.moc"
