/*
 * Drives Calculator, built on a fake settings store, a fake clipboard and a locale, with button
 * presses and typed characters, and checks its display, pending operator, stored operand and
 * new-entry marker ("k" when set). init resets the fakes before each test and calc() builds a
 * fresh calculator on them; a second calculator on the same store shows what memory survives a
 * restart. The fakes record writes and can be told to fail reads, writes or clearing, so memory
 * and clipboard failures are checked too. Most rows run in a "." and a "," locale with the same
 * expected text, as the display always uses ".".
 */
#include "Calculator.h"
#include "FakeClipboard.h"
#include "FakeSettingsStore.h"
#include "PersistedValues.h"

#include <QSignalSpy>
#include <QTest>
#include <clocale>
#include <memory>

namespace {

const QLocale dotLocale(QLocale::English, QLocale::UnitedStates);
const QLocale commaLocale(QLocale::German, QLocale::Germany);

// The settings section and key under which the memory text is stored.
const QString memorySection = PersistedValues::calcEntries;
const QString memoryKey = PersistedValues::memory;

// Mimics the display field: a character the calculator lets through is
// applied at the caret, which stands at the end after every model write.
void typeInto(Calculator &calc, const QString &typed)
{
    // When typeCharacter refuses a character the field is left alone; the model may still have
    // acted on it, as typed "2+3=" shows 5.
    for (char32_t c : typed.toUcs4()) {
        if (!calc.typeCharacter(c))
            continue;
        // Read anew for every character, since the model may have rewritten the display while
        // handling the last one.
        QString text = calc.displayText();
        // A backspace removes the last character; on an empty display chop leaves it empty.
        if (c == U'\b')
            text.chop(1);
        else
            text += QString::fromUcs4(&c, 1);
        // Written back the way the field's text change would reach the model.
        calc.setDisplay(text);
    }
}

// Presses the buttons named in a space-separated sequence: digits and "." as
// number tokens, the captions of the other buttons ("BS" for backspace,
// "Paste" and "Copy" for the clipboard row), and "T:..." for characters typed
// into the display.
bool press(Calculator &calc, const QString &sequence)
{
    // An empty sequence presses nothing and succeeds.
    const QStringList tokens = sequence.split(u' ', Qt::SkipEmptyParts);
    for (const QString &token : tokens) {
        // "x" is the multiply button; "÷" and "x^y" are sent as "/" and "^".
        if (token == u"+" || token == u"-" || token == u"x")
            calc.pressOperator(token);
        else if (token == u"\u00F7")
            calc.pressOperator(QStringLiteral("/"));
        else if (token == u"x^y")
            calc.pressOperator(QStringLiteral("^"));
        else if (token == u"=")
            calc.pressEquals();
        else if (token == u",")
            calc.pressPoint();
        else if (token == u"+/-")
            calc.negate();
        else if (token == u"BS")
            calc.deleteLast();
        else if (token == u"CE")
            calc.clearAll();
        else if (token == u"Sqrt")
            calc.squareRoot();
        else if (token == u"Pi")
            calc.insertPi();
        else if (token == u"%")
            calc.percent();
        else if (token == u"Quad")
            calc.square();
        else if (token == u"e^x")
            calc.exponential();
        else if (token == u"ln")
            calc.naturalLog();
        else if (token == u"1/x")
            calc.reciprocal();
        else if (token == u"M")
            calc.memoryStore();
        else if (token == u"MR")
            calc.memoryRecall();
        else if (token == u"MC")
            calc.memoryClear();
        else if (token == u"Paste")
            calc.pasteNumber();
        else if (token == u"Copy")
            calc.copyResult();
        else if (token.startsWith(u"T:"))
            typeInto(calc, token.mid(2));
        else {
            // Any other token is a number typed button by button: "2.50" presses 2, point, 5 and
            // 0; an unknown character fails, so a misspelt token fails QVERIFY.
            for (QChar c : token) {
                if (c == u'.')
                    calc.pressPoint();
                else if (c.isDigit())
                    calc.pressDigit(c);
                else
                    return false;
            }
        }
    }
    // True only when every token was recognised.
    return true;
}

// Adds each row once for a "." locale and once for a "," locale.
template <typename... Values> void addInBothLocales(const char *tag, const Values &...values)
{
    ((QTest::addRow("dot: %s", tag) << dotLocale) << ... << values);
    ((QTest::addRow("comma: %s", tag) << commaLocale) << ... << values);
}

} // namespace

class tst_Calculator : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void buttons_data();
    void buttons();
    void stateAfterEachButton_data();
    void stateAfterEachButton();
    void marker_data();
    void marker();
    void typed_data();
    void typed();
    void sumsCarryNoBinaryNoise_data();
    void sumsCarryNoBinaryNoise();
    void pastedCommasBecomePoints();
    void normalisesLargePasteInOnePass();
    void displayChangeIsSignalledNormalised();

    void memoryRefusesZero_data();
    void memoryRefusesZero();
    void memorySurvivesRestart();
    void memoryStateAtStartUp_data();
    void memoryStateAtStartUp();
    void memoryStartUpReadFailure();
    void memoryRecallReadFailure();
    void memoryStoreWriteFailure();
    void memoryClearWriteFailure();
    void memoryStoreOutOfRange();
    void memoryButtonsDoNothingWhileUnavailable();
    void memoryInCalculations();

    void pasteNumber_data();
    void pasteNumber();
    void pasteIgnoresReadFailure();
    void pasteOutOfRangeKeepsDisplay();
    void copyResult_data();
    void copyResult();
    void copyTriesWriteAfterFailedClear();

    void independentOfTheCLibraryLocale();

private:
    Calculator &calc(const QLocale &locale = dotLocale);

    // calc builds every calculator on these two fakes, so a later calculator sees what an earlier
    // one stored.
    FakeSettingsStore m_store;
    FakeClipboard m_clipboard;
    // Declared last, so the calculator is destroyed before the fakes.
    std::unique_ptr<Calculator> m_calc;
};

// Replaces any earlier calculator, so references from an earlier call no longer point to a live
// object.
Calculator &tst_Calculator::calc(const QLocale &locale)
{
    m_calc = std::make_unique<Calculator>(m_store, m_clipboard, locale);
    return *m_calc;
}

void tst_Calculator::init()
{
    // The calculator goes first, then fresh fakes replace the old ones.
    m_calc.reset();
    m_store = FakeSettingsStore();
    m_clipboard = FakeClipboard();
}

// Each row presses a button sequence, also used as tag, and compares the final display.
void tst_Calculator::buttons_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<QString>("display");

    auto row = [](const char *buttons, const QString &display) {
        addInBothLocales(buttons, QString::fromUtf8(buttons), display);
    };
    auto plain = [&row](const char *buttons, const char *display) {
        row(buttons, QString::fromUtf8(display));
    };

    // Operators and "=".
    plain("2 + 3 x 4 =", "20");
    // "=" right after an operator takes the display as right operand too: 5 + 5, 5 x 5, 5 ÷ 5 and
    // 5 - 5.
    plain("5 + =", "10");
    plain("5 x =", "25");
    plain("5 ÷ =", "1");
    plain("5 - =", "0");
    plain("2 x^y =", "4");
    // A second operator replaces the first, giving 2 x 3.
    plain("2 + x 3 =", "6");
    // A second "=" with no pending operator does not repeat the addition.
    plain("2 + 3 = =", "5");
    plain("2 + 3 = + 4 =", "9");
    plain("+ 5 =", "5");
    plain("7 ÷ 0 =", "Error!");
    // A digit after an error message starts a new entry.
    plain("7 ÷ 0 = 4", "4");
    plain("0 ÷ 0 =", "Error!");
    plain("1 ÷ 3 =", "0.333333333333333");
    // The next calculation continues from the 15-digit display text, not the full double:
    // 0.333333333333333 x 3 gives 0.999999999999999, not 1.
    plain("1 ÷ 3 = x 3 =", "0.999999999999999");
    // A negative base with a fractional exponent is an error; an integer exponent gives -512.
    plain("8 +/- x^y 0 , 5 =", "Error!");
    plain("8 +/- x^y 3 =", "-512");
    plain("0 x^y 1 +/- =", "Error!");
    plain("0 x^y 0 =", "1");
    // 10^308 x 10 overflows to an error, while 10^-400 underflows to 0.
    plain("10 x^y 308 = x 10 =", "Error!");
    plain("10 x^y 400 +/- =", "0");
    // Sqrt acts on the current entry only: 9 + 4.
    plain("9 + 16 Sqrt =", "13");
    // Sqrt sets the marker, so the following "+" does not compute 9 + 4; it replaces the operator
    // and takes the shown 4 as operand, and "=" gives 4 + 4 = 8.
    plain("9 + 16 Sqrt + =", "8");
    // The point appends to the display but leaves the marker set, so 5 still starts a new entry: 2
    // + 5 = 7.
    plain("2 + , 5 =", "7");
    // Leading zeros stay in the display but read as 7.
    plain("007 + 1 =", "8");
    plain("1 ÷ 4 =", "0.25");
    plain("2 , 5 x 2 , 5 =", "6.25");
    plain("1 ÷ 3 = x^y 2 =", "0.111111111111111");

    // Number entry.
    plain("123", "123");
    plain("007", "007");
    // A second point in one entry is ignored.
    plain("1 , , 5", "1.5");
    plain(", 5", ".5");
    plain("2 + 3 = 4", "4");
    plain("5 + 3 CE 4 =", "4");
    plain("5 +/-", "-5");
    plain("5 +/- +/-", "5");
    // Negating rewrites the display as a formatted number: "2." becomes "-2" and an empty display
    // becomes "0".
    plain("2 , +/-", "-2");
    plain("+/-", "0");
    // Backspace removes one character of any text, even leaving a lone "-".
    plain("5 +/- BS", "-");
    // On a message too: "Error!" loses its "!", and the marker stays set, so the next digit
    // replaces it.
    plain("7 ÷ 0 = BS", "Error");
    plain("7 ÷ 0 = BS 3", "3");
    plain("BS", "");
    // After a result the point appends to it; the next digit still replaces the whole text.
    plain("2 + 3 = ,", "5.");
    plain("2 + 3 = , 4", "4");
    plain("1 ÷ 4 = +/-", "-0.25");

    // Functions and the constant.
    plain("2 Sqrt", "1.4142135623731");
    // Squaring works from the shown 1.4142135623731, slightly above the root, so the square is
    // 2.00000000000001 rather than 2.
    plain("2 Sqrt Quad", "2.00000000000001");
    plain("9 Sqrt", "3");
    // An empty display reads as 0.
    plain("Sqrt", "0");
    plain("4 +/- Sqrt", "Sorry... no complex numbers!");
    // The complex-number message leaves the marker clear, so a digit appends to the message text.
    plain("4 +/- Sqrt 5", "Sorry... no complex numbers!5");
    // The message reads as 0, so the sum stays 9.
    plain("9 + 4 +/- Sqrt =", "9");
    plain("0 1/x", "Error!");
    plain("4 1/x", "0.25");
    plain("0 ln", "Error!");
    plain("1 +/- ln", "Error!");
    plain("1 ln", "0");
    plain("1 e^x", "2.71828182845905");
    // e^710 overflows to an error; e^-1000 underflows to 0.
    plain("710 e^x", "Error!");
    plain("1000 +/- e^x", "0");
    // % divides the current entry by 100, so 5 becomes 0.05 and is added to 200.
    plain("200 + 5 % =", "200.05");
    plain("50 %", "0.5");
    plain("10 x^y 200 = Quad", "Error!");
    plain("3 +/- Quad", "9");
    // Pi is shown with 10 significant digits, and 2 x Pi is worked from that text.
    plain("Pi", "3.141592654");
    plain("2 x Pi =", "6.283185308");
    // Pi leaves a clear marker clear, so a digit appends to its text.
    plain("1 Pi 2", "3.1415926542");
    // Pi leaves a set marker set, so the digit starts a new entry.
    plain("5 + Pi 2", "2");
    // Sqrt reads an error message as 0.
    plain("7 ÷ 0 = Sqrt", "0");

    // Memory within a calculation.
    plain("5 + 3 M =", "8");
    // An empty display reads as zero, which memory refuses with a message.
    plain("M", "The value must be unequal 0!");
    // The refusal sets the marker, so 7 replaces the message.
    plain("0 M 7", "7");
}

void tst_Calculator::buttons()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, buttons);
    QFETCH(QString, display);

    Calculator &c = calc(locale);
    QVERIFY(press(c, buttons));
    QCOMPARE(c.displayText(), display);
}

// The expected state lists display, pending operator, stored operand and marker in that order.
void tst_Calculator::stateAfterEachButton_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<QStringList>("state"); // display, pending, operand, marker

    auto row = [](const char *buttons, std::initializer_list<const char *> state) {
        QStringList expected;
        for (const char *s : state)
            expected << QString::fromUtf8(s);
        addInBothLocales(buttons, QString::fromUtf8(buttons), expected);
    };
    row("2", {"2", "", "", ""});
    row("2 +", {"2", "+", "2", "k"});
    row("2 + 3", {"3", "+", "2", ""});
    // With the marker clear, "x" first computes 2 + 3 and keeps 5 as operand.
    row("2 + 3 x", {"5", "x", "5", "k"});
    row("2 + 3 x 4", {"4", "x", "5", ""});
    row("2 + 3 x 4 =", {"20", "", "", "k"});
    // The operand is kept as shown text, "007" or "2.", not normalised.
    row("007 ÷", {"007", "/", "007", "k"});
    row("2 , x^y", {"2.", "^", "2.", "k"});
    row("1 ÷ 4 = -", {"0.25", "-", "0.25", "k"});
    row("5 + x", {"5", "x", "5", "k"});
    row("7 ÷ 0 =", {"Error!", "", "", "k"});
    row("2 + 3 x^y 500 =", {"Error!", "", "", "k"});
    // CE empties all four parts of the state.
    row("5 + 3 CE", {"", "", "", ""});
    row("4 +/- +", {"-4", "+", "-4", "k"});
}

void tst_Calculator::stateAfterEachButton()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, buttons);
    QFETCH(QStringList, state);

    Calculator &c = calc(locale);
    QVERIFY(press(c, buttons));
    QCOMPARE(c.displayText(), state.at(0));
    QCOMPARE(c.pendingOperator(), state.at(1));
    QCOMPARE(c.storedOperand(), state.at(2));
    QCOMPARE(c.newEntryMarker(), state.at(3));
}

// Each row gives the presses before, the operation, and the marker expected after it.
void tst_Calculator::marker_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("marker");

    auto row = [](const char *before, const char *operation, const char *marker) {
        QTest::addRow("%s | %s", before, operation)
            << QString::fromUtf8(before) << QString::fromUtf8(operation)
            << QString::fromLatin1(marker);
    };
    // The first rows start with the marker clear, the second ones with it set.
    row("5", "+", "k");
    row("5 +", "x", "k");
    row("5", "=", "k");
    row("5 + 3 =", "=", "k");
    row("7 ÷ 0", "=", "k");
    // A digit clears the marker.
    row("5", "3", "");
    row("5 +", "3", "");
    row("5", "CE", "");
    row("5 +", "CE", "");
    // Point, +/- and backspace keep the marker as they find it.
    row("5", ",", "");
    row("5 +", ",", "k");
    row("5", "+/-", "");
    row("5 +", "+/-", "k");
    row("5", "BS", "");
    row("5 +", "BS", "k");
    for (const char *function : {"Sqrt", "%", "Quad", "e^x", "ln", "1/x"}) {
        row("4", function, "k");
        row("4 +", function, "k");
    }
    row("4 +/-", "Sqrt", "");
    row("4 +/- +", "Sqrt", "k");
    row("5", "Pi", "");
    row("5 +", "Pi", "k");
    // M sets the marker even when it refuses zero.
    row("5", "M", "k");
    row("0", "M", "k");
    row("5 M 3", "MR", "k");
    row("5 M 3", "MC", "k");
    // Typed digits and letters clear the marker, typed operators set it.
    row("5 +", "T:3", "");
    row("5 +", "T:a", "");
    row("5", "T:+", "k");
    row("5 +", "T:x", "k");
    // Unlike the "=" button, a typed "=" leaves the marker clear.
    row("5 + 3", "T:=", "");
    row("5 + 3 =", "T:=", "");
    row("5 +", "T:c", "");
    // Paste and Copy keep the marker as they find it.
    row("5", "Paste", "");
    row("5 +", "Paste", "k");
    row("5", "Copy", "");
    row("5 +", "Copy", "k");
}

void tst_Calculator::marker()
{
    QFETCH(QString, before);
    QFETCH(QString, operation);
    QFETCH(QString, marker);

    Calculator &c = calc();
    // The clipboard text for the Paste rows.
    m_clipboard.copyText(QStringLiteral("12"));
    QVERIFY(press(c, before));
    QVERIFY(press(c, operation));
    QCOMPARE(c.newEntryMarker(), marker);
}

// Typed text runs after any button presses; rows that only type use the typed keys as tag.
void tst_Calculator::typed_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("display");

    auto row = [](const char *tag, const char *buttons, const QString &typed, const char *display) {
        addInBothLocales(tag, QString::fromUtf8(buttons), typed, QString::fromUtf8(display));
    };
    auto keys = [&row](const char *typed, const char *display) {
        row(typed, "", QString::fromLatin1(typed), display);
    };
    keys("2+3*4=", "20");
    keys("2+3x4=", "20");
    keys("2+3=+4=", "9");
    // Repeated typed operators end up as if 0 stood between them: 2 + 0 + 3 = 5, 2 x 0 x 3 = 0, 5
    // - 0 = 5 and 6 ÷ 0 gives an error.
    keys("2++3=", "5");
    keys("2xx3=", "0");
    keys("5--", "5");
    keys("6//", "Error!");
    keys("7/0=", "Error!");
    keys("9-4=", "5");
    keys("2+.5=", "2.5");
    // A second typed point, a comma, "^" and the capitals "X" and "C" are refused, while a
    // lower-case "c" clears the display.
    keys("1.2.3", "1.23");
    keys("12c", "");
    keys("12c3", "3");
    keys("12,5", "125");
    keys("3^2", "32");
    keys("1X2C3", "123");
    // The typed "=" left the marker clear, so the typed 4 appends to the result 5.
    keys("2+3=4", "54");
    keys("1/4=", "0.25");
    // A carriage return is not "=": the display keeps the entry 3.
    row("Enter", "", QStringLiteral("2+3\r"), "3");
    row("space", "", QStringLiteral("1 2"), "12");
    row("backspace", "", QStringLiteral("123\b"), "12");
    row("backspace on empty", "", QStringLiteral("\b"), "");
    // Control characters for paste, copy and cut are refused as text.
    row("ctrl+v", "", QStringLiteral("12\x16"), "12");
    row("ctrl+c and ctrl+x", "", QStringLiteral("1\x03\x18"), "1");

    // Mixed with buttons.
    row("button result, typed operator", "2 + 3 =", QStringLiteral("+4="), "4");
    row("button power, typed equals", "2 x^y", QStringLiteral("3="), "8");
    // With the marker set by a button, a typed character starts a new entry: a letter leaves the
    // display empty and a point gives "." where the point button would give "5.".
    row("button result, typed letter", "2 + 3 =", QStringLiteral("a"), "");
    row("button result, typed backspace", "2 + 3 =", QStringLiteral("\b"), "");
    row("button result, typed point", "2 + 3 =", QStringLiteral("."), ".");
    // A typed "=" after "5 +" leaves 5, where the "=" button would give 10.
    row("button operator, typed equals", "5 +", QStringLiteral("="), "5");
    // After a function or button result the typed operator does not carry the shown value on: the
    // sums give 1 and 4, where typed "2+3=+4=" gives 9.
    row("function result, typed operator", "16 Sqrt", QStringLiteral("+1="), "1");
    row("typed equals", "", QStringLiteral("2+3="), "5");
    // The typed digit appends to Pi's text, as the button does.
    row("Pi during typing", "1 Pi", QStringLiteral("2"), "3.1415926542");
}

void tst_Calculator::typed()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, buttons);
    QFETCH(QString, typed);
    QFETCH(QString, display);

    Calculator &c = calc(locale);
    QVERIFY(press(c, buttons));
    typeInto(c, typed);
    QCOMPARE(c.displayText(), display);
}

void tst_Calculator::sumsCarryNoBinaryNoise_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<QString>("display");

    auto row = [](const char *buttons, const char *display) {
        addInBothLocales(buttons, QString::fromUtf8(buttons), QString::fromUtf8(display));
    };
    // The binary difference of these doubles is not exactly 0.94; the display must show no such
    // noise.
    row("86251.76 - 86250.82 =", "0.94");
    row("0.1 + 0.2 =", "0.3");
    row("1000000.1 - 1000000 =", "0.1");
    row("123456.789 - 123456.788 =", "0.001");
    row("4.35 +/- + 4.34 =", "-0.01");
    // In doubles 0.3 - 0.1 - 0.2 leaves about -2.8e-17, yet the display must read 0.
    row("0.3 - 0.1 - 0.2 =", "0");
    row("100 - 99.99 =", "0.01");
    row("1 ÷ 3 = + 1 =", "1.33333333333333");
    // Subtracting the displayed third from itself gives exactly 0.
    row("1 ÷ 3 = - 0.333333333333333 =", "0");
    // 99999999999999.5 has 15 significant digits, as many as the display keeps.
    row("99999999999999 + 0.5 =", "99999999999999.5");
}

void tst_Calculator::sumsCarryNoBinaryNoise()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, buttons);
    QFETCH(QString, display);

    Calculator &c = calc(locale);
    QVERIFY(press(c, buttons));
    QCOMPARE(c.displayText(), display);
}

void tst_Calculator::pastedCommasBecomePoints()
{
    Calculator &c = calc(commaLocale);
    // Commas become points at once, even in a comma locale.
    c.setDisplay(QStringLiteral("1,234,5"));
    QCOMPARE(c.displayText(), QStringLiteral("1.234.5"));
    QVERIFY(press(c, QStringLiteral("+ 0 =")));
    // The second point ends the number, so 1.234 + 0 gives 1.234.
    QCOMPARE(c.displayText(), QStringLiteral("1.234"));
}

void tst_Calculator::normalisesLargePasteInOnePass()
{
    // 1 MB of text with 100 000 commas; a nested pass per comma would
    // overflow the stack long before the end.
    QString pasted;
    QString expected;
    pasted.reserve(1 << 20);
    for (int i = 0; pasted.size() < (1 << 20); ++i) {
        // 100000 chunks of "12,3456\n9" with one comma each, then "7" up to 1 MiB.
        const QString chunk = (i < 100000) ? QStringLiteral("12,3456\n9") : QStringLiteral("7");
        pasted += chunk;
    }
    QCOMPARE(pasted.count(u','), 100000);
    expected = pasted;
    expected.replace(u',', u'.');

    Calculator &c = calc();
    QSignalSpy changes(&c, &Calculator::displayChanged);
    c.setDisplay(pasted);
    QCOMPARE(c.displayText(), expected);
    QVERIFY(!changes.isEmpty());
    // The signal never carries the text before its commas were replaced.
    for (const QList<QVariant> &change : changes)
        QVERIFY(!change.at(0).toString().contains(u','));
}

void tst_Calculator::displayChangeIsSignalledNormalised()
{
    Calculator &c = calc(commaLocale);
    QSignalSpy changes(&c, &Calculator::displayChanged);
    QVERIFY(press(c, QStringLiteral("1 ÷ 4 =")));
    QVERIFY(!changes.isEmpty());
    QCOMPARE(changes.last().at(0).toString(), QStringLiteral("0.25"));
    for (const QList<QVariant> &change : changes)
        QVERIFY(!change.at(0).toString().contains(u','));

    // Writing the text the display already holds is no change.
    changes.clear();
    // The display already holds "0.25", so no signal follows.
    c.setDisplay(QStringLiteral("0.25"));
    QCOMPARE(changes.count(), 0);
}

void tst_Calculator::memoryRefusesZero_data()
{
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<bool>("memoryBefore");

    // Each display that reads as zero, with memory empty or already holding 7.
    for (bool before : {false, true}) {
        const char *state = before ? "memory set" : "memory empty";
        QTest::addRow("empty, %s", state) << QString() << before;
        QTest::addRow("0, %s", state) << QStringLiteral("0") << before;
        QTest::addRow("0.0, %s", state) << QStringLiteral("0 , 0") << before;
        QTest::addRow("Error!, %s", state) << QStringLiteral("7 ÷ 0 =") << before;
        QTest::addRow("message, %s", state) << QStringLiteral("M") << before;
    }
}

void tst_Calculator::memoryRefusesZero()
{
    QFETCH(QString, buttons);
    QFETCH(bool, memoryBefore);

    Calculator &c = calc();
    if (memoryBefore) {
        // CE clears the display but not memory.
        QVERIFY(press(c, QStringLiteral("7 M CE")));
        QVERIFY(c.memoryAvailable());
    }
    const qsizetype writesBefore = m_store.writes.size();
    QVERIFY(press(c, buttons));
    // Made after the setup, so it sees only the refused store.
    QSignalSpy availability(&c, &Calculator::memoryAvailableChanged);
    c.memoryStore();
    QCOMPARE(c.displayText(), Calculator::zeroMemoryMessage);
    QCOMPARE(c.newEntryMarker(), QStringLiteral("k"));
    // A refused store writes nothing.
    QCOMPARE(m_store.writes.size(), writesBefore);
    QCOMPARE(c.memoryAvailable(), memoryBefore);
    QCOMPARE(availability.count(), 0);

    // The marker is set, so 4 replaces the message.
    c.pressDigit(u'4');
    QCOMPARE(c.displayText(), QStringLiteral("4"));
}

void tst_Calculator::memorySurvivesRestart()
{
    {
        Calculator &first = calc();
        QSignalSpy availability(&first, &Calculator::memoryAvailableChanged);
        // The entry is stored and shown as typed, "2.50", not reformatted.
        QVERIFY(press(first, QStringLiteral("2 , 50 M")));
        QCOMPARE(m_store.get(memorySection, memoryKey), QStringLiteral("2.50"));
        QCOMPARE(first.displayText(), QStringLiteral("2.50"));
        QVERIFY(first.memoryAvailable());
        QCOMPARE(availability.count(), 1);
    }

    // A new calculator on the same store reports no memory until loadMemoryState reads it.
    Calculator &second = calc();
    QVERIFY(!second.memoryAvailable());
    second.loadMemoryState();
    QVERIFY(second.memoryAvailable());
    // Recall replaces the entry 9 with the stored text and sets the marker.
    QVERIFY(press(second, QStringLiteral("9 MR")));
    QCOMPARE(second.displayText(), QStringLiteral("2.50"));
    QCOMPARE(second.newEntryMarker(), QStringLiteral("k"));

    // Clearing writes an empty text to the store and leaves the display as it was.
    second.memoryClear();
    QCOMPARE(m_store.get(memorySection, memoryKey), QString());
    QVERIFY(!second.memoryAvailable());
    QCOMPARE(second.displayText(), QStringLiteral("2.50"));

    Calculator &third = calc();
    third.loadMemoryState();
    QVERIFY(!third.memoryAvailable());
}

// Stored text makes memory available unless it reads as zero; "0.0abc" and "Error!" read as zero,
// while "1e999", beyond the double range, still counts.
void tst_Calculator::memoryStateAtStartUp_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("available");

    QTest::newRow("never stored") << false << QString() << false;
    QTest::newRow("empty after MC") << true << QString() << false;
    QTest::newRow("zero") << true << QStringLiteral("0") << false;
    QTest::newRow("leading zero number") << true << QStringLiteral("0.0abc") << false;
    QTest::newRow("message") << true << QStringLiteral("Error!") << false;
    QTest::newRow("decimal") << true << QStringLiteral("2.50") << true;
    QTest::newRow("negative") << true << QStringLiteral("-3") << true;
    QTest::newRow("beyond the range") << true << QStringLiteral("1e999") << true;
}

void tst_Calculator::memoryStateAtStartUp()
{
    QFETCH(bool, stored);
    QFETCH(QString, text);
    QFETCH(bool, available);

    if (stored)
        m_store.put(memorySection, memoryKey, text);
    Calculator &c = calc();
    QSignalSpy availability(&c, &Calculator::memoryAvailableChanged);
    c.loadMemoryState();
    QCOMPARE(c.memoryAvailable(), available);
    QCOMPARE(availability.count(), available ? 1 : 0);
    // Loading never writes to the store.
    QVERIFY(m_store.writes.isEmpty());
}

void tst_Calculator::memoryStartUpReadFailure()
{
    m_store.put(memorySection, memoryKey, QStringLiteral("5"));
    // A failed read counts as no memory.
    m_store.failAllReads = true;
    Calculator &c = calc();
    c.loadMemoryState();
    QVERIFY(!c.memoryAvailable());
}

void tst_Calculator::memoryRecallReadFailure()
{
    m_store.put(memorySection, memoryKey, QStringLiteral("5"));
    Calculator &c = calc();
    c.loadMemoryState();
    QVERIFY(press(c, QStringLiteral("3 +")));
    // A read failure on recall shows the error, drops the pending operation and sets the marker.
    m_store.failAllReads = true;
    c.memoryRecall();
    QCOMPARE(c.displayText(), Calculator::errorMessage);
    QCOMPARE(c.pendingOperator(), QString());
    QCOMPARE(c.storedOperand(), QString());
    QCOMPARE(c.newEntryMarker(), QStringLiteral("k"));
}

void tst_Calculator::memoryStoreWriteFailure()
{
    Calculator &c = calc();
    m_store.failAllWrites = true;
    QVERIFY(press(c, QStringLiteral("3 + 5 M")));
    QCOMPARE(c.displayText(), Calculator::errorMessage);
    QCOMPARE(c.pendingOperator(), QString());
    QVERIFY(!c.memoryAvailable());
    // The key was never written, so it reads as absent rather than empty.
    QCOMPARE(m_store.get(memorySection, memoryKey), std::nullopt);

    // An earlier memory stays stored and usable.
    m_store.failAllWrites = false;
    QVERIFY(press(c, QStringLiteral("7 M")));
    m_store.failAllWrites = true;
    // A failing store keeps the earlier 7 available and recallable.
    QVERIFY(press(c, QStringLiteral("8 M")));
    QCOMPARE(c.displayText(), Calculator::errorMessage);
    QVERIFY(c.memoryAvailable());
    c.memoryRecall();
    QCOMPARE(c.displayText(), QStringLiteral("7"));
}

void tst_Calculator::memoryClearWriteFailure()
{
    Calculator &c = calc();
    QVERIFY(press(c, QStringLiteral("7 M CE 4")));
    m_store.failAllWrites = true;
    // A failing clear shows the error and keeps the stored 7 available.
    c.memoryClear();
    QCOMPARE(c.displayText(), Calculator::errorMessage);
    QVERIFY(c.memoryAvailable());
    QCOMPARE(m_store.get(memorySection, memoryKey), QStringLiteral("7"));
}

void tst_Calculator::memoryStoreOutOfRange()
{
    Calculator &c = calc();
    // Text beyond the double range is refused with the error and nothing is written.
    c.setDisplay(QStringLiteral("1e999"));
    c.memoryStore();
    QCOMPARE(c.displayText(), Calculator::errorMessage);
    QVERIFY(m_store.writes.isEmpty());
    QVERIFY(!c.memoryAvailable());
}

void tst_Calculator::memoryButtonsDoNothingWhileUnavailable()
{
    m_store.put(memorySection, memoryKey, QStringLiteral("5"));
    Calculator &c = calc();
    // Memory is in the store but never loaded, so MR and MC do nothing, not even set the marker.
    QVERIFY(press(c, QStringLiteral("3 MR")));
    QCOMPARE(c.displayText(), QStringLiteral("3"));
    QVERIFY(press(c, QStringLiteral("MC")));
    QCOMPARE(m_store.get(memorySection, memoryKey), QStringLiteral("5"));
    QCOMPARE(c.newEntryMarker(), QString());
}

void tst_Calculator::memoryInCalculations()
{
    Calculator &c = calc();
    QVERIFY(press(c, QStringLiteral("6 M CE 5 + MR =")));
    QCOMPARE(c.displayText(), QStringLiteral("11"));
    // MR sets the marker, so the following "+" replaces the operator and takes 6 as operand: 6 + 6
    // = 12.
    QVERIFY(press(c, QStringLiteral("CE 5 + MR + =")));
    QCOMPARE(c.displayText(), QStringLiteral("12"));
}

void tst_Calculator::pasteNumber_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("hasText");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("display");

    auto row = [](const char *tag, const QString &clipboard, const char *display) {
        addInBothLocales(tag, true, clipboard, QString::fromLatin1(display));
    };
    row("decimal comma with unit", QStringLiteral("3,5 kg"), "3.5");
    row("blanks around", QStringLiteral("  42 "), "42");
    row("negative", QStringLiteral("-7"), "-7");
    row("exponent", QStringLiteral("1e3"), "1000");
    // Commas become points before reading: "1.234,56" becomes "1.234.56" and reads as 1.234, as
    // "1,234,567" does.
    row("point and comma", QStringLiteral("1.234,56"), "1.234");
    row("grouping commas", QStringLiteral("1,234,567"), "1.234");
    row("letters", QStringLiteral("abc"), "0");
    row("empty text", QString(), "0");
    row("tab, line feed", QStringLiteral("\t-2,5\n"), "-2.5");
    // The pasted number is shown formatted: 16 digits switch to exponent form, and 0.00000125 to
    // 1.25E-06.
    row("sixteen digits", QStringLiteral("1234567890123456"), "1.23456789012346E+15");
    row("small", QStringLiteral("0,00000125"), "1.25E-06");
    // A clipboard without text pastes as 0, as letters and empty text do.
    addInBothLocales("no text", false, QString(), QStringLiteral("0"));
}

void tst_Calculator::pasteNumber()
{
    QFETCH(QLocale, locale);
    QFETCH(bool, hasText);
    QFETCH(QString, clipboard);
    QFETCH(QString, display);

    if (hasText)
        m_clipboard.copyText(clipboard);
    else
        m_clipboard.copyPicture();
    Calculator &c = calc(locale);
    // Pasting keeps the pending operator and operand, sets the marker and never writes to the
    // clipboard.
    QVERIFY(press(c, QStringLiteral("9 +")));
    c.pasteNumber();
    QCOMPARE(c.displayText(), display);
    QCOMPARE(c.pendingOperator(), QStringLiteral("+"));
    QCOMPARE(c.storedOperand(), QStringLiteral("9"));
    QCOMPARE(c.newEntryMarker(), QStringLiteral("k"));
    QCOMPARE(m_clipboard.writeCount(), 0);

    // The pasted number is the right operand.
    m_clipboard.copyText(QStringLiteral("2,5"));
    // The pasted 2,5 reads as 2.5, so 5 + 2.5 gives 7.5.
    QVERIFY(press(c, QStringLiteral("CE 5 + Paste =")));
    QCOMPARE(c.displayText(), QStringLiteral("7.5"));
}

void tst_Calculator::pasteIgnoresReadFailure()
{
    m_clipboard.copyText(QStringLiteral("12"));
    m_clipboard.failRead = true;
    Calculator &c = calc();
    // A failed read pastes 0 in place of the entry 3.
    QVERIFY(press(c, QStringLiteral("3 Paste")));
    QCOMPARE(c.displayText(), QStringLiteral("0"));
}

void tst_Calculator::pasteOutOfRangeKeepsDisplay()
{
    m_clipboard.copyText(QStringLiteral("1e999"));
    Calculator &c = calc();
    QVERIFY(press(c, QStringLiteral("12 Paste")));
    // An out-of-range number leaves the display and the clear marker untouched.
    QCOMPARE(c.displayText(), QStringLiteral("12"));
    QCOMPARE(c.newEntryMarker(), QString());
}

void tst_Calculator::copyResult_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<QString>("copied");

    addInBothLocales("quarter", QStringLiteral("1 ÷ 4 ="), QStringLiteral("0.25"));
    addInBothLocales("error", QStringLiteral("7 ÷ 0 ="), QStringLiteral("Error!"));
    addInBothLocales("empty", QString(), QString());
    // The display is copied verbatim: messages, an empty text and "007." alike.
    addInBothLocales("typed entry verbatim", QStringLiteral("007 ,"), QStringLiteral("007."));
}

void tst_Calculator::copyResult()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, buttons);
    QFETCH(QString, copied);

    Calculator &c = calc(locale);
    QVERIFY(press(c, buttons));
    const QString display = c.displayText();
    const QString marker = c.newEntryMarker();
    // Cleared so only copyResult's calls are checked: one clear, then one write of the text, with
    // display and marker unchanged.
    m_clipboard.calls.clear();
    c.copyResult();
    QCOMPARE(m_clipboard.calls,
             QStringList({QStringLiteral("clear"), QStringLiteral("write:") + copied}));
    QVERIFY(m_clipboard.hasText);
    QCOMPARE(m_clipboard.text, copied);
    QCOMPARE(c.displayText(), display);
    QCOMPARE(c.newEntryMarker(), marker);
}

void tst_Calculator::copyTriesWriteAfterFailedClear()
{
    // The write must still be tried after the clear fails.
    m_clipboard.failClear = true;
    Calculator &c = calc();
    QVERIFY(press(c, QStringLiteral("42")));
    c.copyResult();
    QCOMPARE(m_clipboard.calls, QStringList({QStringLiteral("clear"), QStringLiteral("write:42")}));
    QCOMPARE(m_clipboard.text, QStringLiteral("42"));
}

void tst_Calculator::independentOfTheCLibraryLocale()
{
    const char *candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"};
    // The C library may overwrite the string setlocale returns, so the name is copied before
    // switching.
    const QByteArray previous = std::setlocale(LC_ALL, nullptr);
    bool switched = false;
    for (const char *name : candidates) {
        if (std::setlocale(LC_ALL, name) && *std::localeconv()->decimal_point == ',') {
            switched = true;
            break;
        }
    }
    if (!switched)
        QSKIP("No C library locale with a decimal comma is installed");

    Calculator &c = calc(dotLocale);
    const bool pressed = press(c, QStringLiteral("2 , 5 x 3 = + 0 , 25 ="));
    const QString display = c.displayText();
    // Restored before the checks, since a failing check returns at once and would leave the comma
    // locale for later tests.
    std::setlocale(LC_ALL, previous.constData());

    QVERIFY(pressed);
    // 2.5 x 3 = 7.5, then + 0.25 gives 7.75.
    QCOMPARE(display, QStringLiteral("7.75"));
}

// A core application suffices, as the calculator runs against fakes without widgets.
QTEST_GUILESS_MAIN(tst_Calculator)
#include "tst_Calculator.moc"
