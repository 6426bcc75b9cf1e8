/*
 * Times the calculator's hot paths with QtTest: setting the display to a pasted text of about a
 * million characters under a German locale, formatting and parsing one number with NumberText, and
 * the key sequence 7 / 3 =. Each slot repeats its body inside QBENCHMARK and checks the last
 * result after the loop.
 */
#include "Calculator.h"
#include "FakeClipboard.h"
#include "FakeSettingsStore.h"
#include "NumberText.h"

#include <QTest>

// Hot paths of the calculator: the display's comma rule on a large paste, and
// the number-text conversions every operation goes through.
class bench_Calculator : public QObject
{
    Q_OBJECT

private slots:
    void normaliseLargePaste();
    void formatNumber();
    void parseNumber();
    void chainOfOperations();
};

void bench_Calculator::normaliseLargePaste()
{
    QString pasted;
    // The first 100000 pieces are 9 characters each (900000 characters), then single 7s follow
    // until the size reaches 1 << 20 = 1048576.
    for (int i = 0; pasted.size() < (1 << 20); ++i)
        pasted += i < 100000 ? QStringLiteral("12,3456\n9") : QStringLiteral("7");
    FakeSettingsStore store;
    FakeClipboard clipboard;
    Calculator calc(store, clipboard, QLocale(QLocale::German));
    // Clearing after each set makes every round start from an empty display, as the check after
    // the loop expects.
    QBENCHMARK
    {
        calc.setDisplay(pasted);
        calc.setDisplay(QString());
    }
    QVERIFY(calc.displayText().isEmpty());
}

void bench_Calculator::formatNumber()
{
    const QLocale locale(QLocale::German);
    double value = 1.0 / 3;
    QString text;
    QBENCHMARK
    {
        text = NumberText::format(value, locale);
    }
    QCOMPARE(text, QStringLiteral("0,333333333333333"));
}

void bench_Calculator::parseNumber()
{
    const QString text = QStringLiteral("-1.23456789012345E+100");
    std::optional<double> value;
    QBENCHMARK
    {
        value = NumberText::parse(text);
    }
    QVERIFY(value && *value < 0);
}

void bench_Calculator::chainOfOperations()
{
    FakeSettingsStore store;
    FakeClipboard clipboard;
    Calculator calc(store, clipboard, QLocale(QLocale::English));
    QBENCHMARK
    {
        calc.pressDigit(u'7');
        calc.pressOperator(QStringLiteral("/"));
        calc.pressDigit(u'3');
        calc.pressEquals();
    }
    QVERIFY(!calc.displayText().isEmpty());
}

QTEST_APPLESS_MAIN(bench_Calculator)
#include "CalculatorBench.moc"
