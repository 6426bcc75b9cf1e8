/*
 * Unit tests for TimeField, a helper bound to one of a TimerWatch's three hour, minute and second
 * text fields. Each test gets a fresh TimerWatch built on fake clock, settings, clipboard and poll
 * switch, and then drives a TimeField through its three hooks: clearOnEntry empties its field,
 * filterKey decides whether a typed character may pass, and normaliseOnExit tidies the text. The
 * tidied form depends on the watch's mode, so a test must select Timer or Watch before it checks
 * the result. The last two tests also start runs, to see how a field handled through TimeField is
 * read when a Watch starts or a countdown ticks.
 */
#include "FakeClipboard.h"
#include "FakeClock.h"
#include "FakePollSwitch.h"
#include "FakeSettingsStore.h"
#include "MessageText.h"
#include "TimeField.h"
#include "TimerWatch.h"

#include <QTest>
#include <memory>

// Registers the enum with the meta-type system so the QTest data columns and QFETCH can carry
// TimeField::Which values.
Q_DECLARE_METATYPE(TimeField::Which)

class TestTimeField : public QObject
{
    Q_OBJECT
private:
    // The fakes live as plain members for the whole test object and are not rebuilt between test
    // functions; only the message and the watch are made fresh in init.
    FakeClock m_clock;
    FakeSettingsStore m_store;
    FakeClipboard m_clipboard;
    FakePollSwitch m_pollSwitch;
    // Held by unique_ptr so init can build new objects for each test and cleanup can destroy them
    // in a chosen order.
    std::unique_ptr<MessageText> m_message;
    std::unique_ptr<TimerWatch> m_watch;

    void selectMode(const QString &mode)
    {
        // No call is needed for Timer because a new watch starts in Timer mode. If the QCOMPARE
        // below fails, it returns only from this helper: the failure is recorded, but the calling
        // test keeps running.
        if (mode == QLatin1String("Watch"))
            m_watch->selectWatchMode();
        QCOMPARE(m_watch->modeText().text(), mode);
    }

private slots:
    void init()
    {
        // The message is built first because the watch is constructed from it.
        m_message = std::make_unique<MessageText>(m_store, m_clipboard, m_pollSwitch);
        // nullptr is passed for the alarm callback, since no test here inspects alarms. The C
        // locale keeps number formatting the same on every machine.
        m_watch = std::make_unique<TimerWatch>(m_clock, *m_message, nullptr, QLocale::c());
    }
    void cleanup()
    {
        // The watch is destroyed before the message it was built from, the reverse of the
        // construction order.
        m_watch.reset();
        m_message.reset();
    }

    void actsOnItsOwnText_data()
    {
        QTest::addColumn<TimeField::Which>("which");
        QTest::addColumn<QString>("emptied");
        // The expected texts use the same form as the display: each field's text, or two quote
        // characters for an empty field, separated by single spaces.
        QTest::newRow("hours") << TimeField::Which::Hours << "\"\" 2 3";
        QTest::newRow("minutes") << TimeField::Which::Minutes << "1 \"\" 3";
        QTest::newRow("seconds") << TimeField::Which::Seconds << "1 2 \"\"";
    }
    void actsOnItsOwnText()
    {
        QFETCH(TimeField::Which, which);
        QFETCH(QString, emptied);
        // Three different digits make it visible which field was emptied and that the other two
        // fields were left alone.
        m_watch->hoursText().set(QStringLiteral("1"));
        m_watch->minutesText().set(QStringLiteral("2"));
        m_watch->secondsText().set(QStringLiteral("3"));
        TimeField field(*m_watch, which);
        field.clearOnEntry();
        const auto show = [](const TextField &f) {
            // An empty field is shown as quotes so that it still takes up a slot in the joined
            // string.
            return f.isEmpty() ? QStringLiteral("\"\"") : f.text();
        };
        QCOMPARE(show(m_watch->hoursText()) + u' ' + show(m_watch->minutesText()) + u' ' +
                     show(m_watch->secondsText()),
                 emptied);
        // The addresses are compared, not the texts: text() must refer to the TextField object
        // that the watch owns, so any edit made through the TimeField reaches the watch.
        QCOMPARE(&field.text(), which == TimeField::Which::Hours     ? &m_watch->hoursText()
                                : which == TimeField::Which::Minutes ? &m_watch->minutesText()
                                                                     : &m_watch->secondsText());
    }

    void filterKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("key");
        QTest::addColumn<bool>("passes");
        // The rule these rows set out: an ASCII digit passes only while the text has fewer than
        // two characters; backspace (code 8) passes at any length; everything else fails. That
        // includes signs, separators, enter, tab, delete (127) and digits from other scripts.
        QTest::newRow("first digit") << "" << QChar(u'5') << true;
        QTest::newRow("0") << "" << QChar(u'0') << true;
        QTest::newRow("9") << "1" << QChar(u'9') << true;
        QTest::newRow("second digit") << "1" << QChar(u'2') << true;
        QTest::newRow("third digit") << "12" << QChar(u'3') << false;
        QTest::newRow("longer text") << "123" << QChar(u'4') << false;
        QTest::newRow("backspace in two digits") << "12" << QChar(8) << true;
        QTest::newRow("backspace in an empty field") << "" << QChar(8) << true;
        QTest::newRow("backspace in a long text") << "12345" << QChar(8) << true;
        QTest::newRow("minus") << "" << QChar(u'-') << false;
        QTest::newRow("plus") << "" << QChar(u'+') << false;
        QTest::newRow("point") << "1" << QChar(u'.') << false;
        QTest::newRow("comma") << "1" << QChar(u',') << false;
        QTest::newRow("letter") << "" << QChar(u'a') << false;
        QTest::newRow("blank") << "" << QChar(u' ') << false;
        QTest::newRow("enter") << "" << QChar(13) << false;
        QTest::newRow("tab") << "" << QChar(9) << false;
        QTest::newRow("delete") << "1" << QChar(127) << false;
        QTest::newRow("arabic-indic digit") << "" << QChar(0x0663) << false;
        QTest::newRow("fullwidth digit") << "" << QChar(0xFF13) << false;
    }
    void filterKey()
    {
        QFETCH(QString, text);
        QFETCH(QChar, key);
        QFETCH(bool, passes);
        // Every row is checked against all three fields, so hours, minutes and seconds must share
        // one key rule.
        for (auto which :
             {TimeField::Which::Hours, TimeField::Which::Minutes, TimeField::Which::Seconds}) {
            TimeField field(*m_watch, which);
            field.text().set(text);
            QCOMPARE(field.filterKey(key), passes);
            // Filtering decides only; the text stays as it is.
            QCOMPARE(field.text().text(), text);
        }
    }

    void normaliseOnExit_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<TimeField::Which>("which");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("left");

        // Short aliases, so the rows below stay readable.
        const auto h = TimeField::Which::Hours;
        const auto m = TimeField::Which::Minutes;
        const auto s = TimeField::Which::Seconds;
        for (const QString &mode : {QStringLiteral("Timer"), QStringLiteral("Watch")}) {
            // addRow builds the row name from the mode and a label, so the two passes of the loop
            // give distinct names such as "Timer, hours empty". Returning the QTestData reference
            // lets each call stream the remaining columns.
            const auto row = [&mode](const char *name) -> QTestData & {
                return QTest::addRow("%s, %s", qPrintable(mode), name) << mode;
            };
            // Selects the expectation for rows whose result differs between the modes.
            const bool watch = mode == QLatin1String("Watch");
            // Hours rows. Empty, negative or letter-only text becomes 0, a leading zero is dropped
            // ("05" becomes "5"), and any value above 99 becomes 99. The result is the same in
            // both modes, because hours are never padded.
            row("hours empty") << h << ""
                               << "0";
            row("hours 75") << h << "75"
                            << "75";
            row("hours 99") << h << "99"
                            << "99";
            row("hours 100") << h << "100"
                             << "99";
            row("hours 05") << h << "05"
                            << "5";
            row("hours 00") << h << "00"
                            << "0";
            row("hours 7") << h << "7"
                           << "7";
            row("hours -5") << h << "-5"
                            << "0";
            row("hours letters") << h << "ab"
                                 << "0";
            row("hours 7x") << h << "7x"
                            << "7";
            row("hours 12x") << h << "12x"
                             << "12x";
            // Minutes and seconds rows. In Watch mode a value below 10 is padded to two digits
            // ("7" becomes "07", empty becomes "00"). In Timer mode it is written without a
            // leading zero. In both modes, values above 59 become 59.
            row("minutes empty") << m << "" << (watch ? "00" : "0");
            row("seconds empty") << s << "" << (watch ? "00" : "0");
            row("minutes 75") << m << "75"
                              << "59";
            row("seconds 60") << s << "60"
                              << "59";
            row("seconds 59") << s << "59"
                              << "59";
            row("seconds 10") << s << "10"
                              << "10";
            row("seconds 7") << s << "7" << (watch ? "07" : "7");
            row("seconds 07") << s << "07" << (watch ? "07" : "7");
            row("minutes 00") << m << "00" << (watch ? "00" : "0");
            row("minutes 0") << m << "0" << (watch ? "00" : "0");
            row("minutes -5") << m << "-5" << (watch ? "00" : "0");
            row("minutes letters") << m << "x" << (watch ? "00" : "0");
            row("seconds 5.5") << s << "5.5" << (watch ? "05.5" : "5.5");
        }
    }
    void normaliseOnExit()
    {
        QFETCH(QString, mode);
        QFETCH(TimeField::Which, which);
        QFETCH(QString, typed);
        QFETCH(QString, left);
        // The mode is selected before the field is made, because padding depends on it.
        selectMode(mode);
        TimeField field(*m_watch, which);
        field.text().set(typed);
        field.normaliseOnExit();
        QCOMPARE(field.text().text(), left);
        // A tidied text stays as it is when left again.
        field.normaliseOnExit();
        QCOMPARE(field.text().text(), left);
    }

    void clickedAndLeft_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<TimeField::Which>("which");
        QTest::addColumn<QString>("left");
        // A field that is entered and then left never stays empty. It ends as 0, or as 00 for
        // Watch minutes and seconds.
        QTest::newRow("timer hours") << "Timer" << TimeField::Which::Hours << "0";
        QTest::newRow("timer minutes") << "Timer" << TimeField::Which::Minutes << "0";
        QTest::newRow("timer seconds") << "Timer" << TimeField::Which::Seconds << "0";
        QTest::newRow("watch hours") << "Watch" << TimeField::Which::Hours << "0";
        QTest::newRow("watch minutes") << "Watch" << TimeField::Which::Minutes << "00";
        QTest::newRow("watch seconds") << "Watch" << TimeField::Which::Seconds << "00";
    }
    void clickedAndLeft()
    {
        QFETCH(QString, mode);
        QFETCH(TimeField::Which, which);
        QFETCH(QString, left);
        selectMode(mode);
        TimeField field(*m_watch, which);
        // Starting from "25" shows that the old text is not restored; the field ends in the zero
        // form of its mode instead.
        field.text().set(QStringLiteral("25"));
        field.clearOnEntry();
        QVERIFY(field.text().isEmpty());
        field.normaliseOnExit();
        QCOMPARE(field.text().text(), left);
    }

    void typedHoursAndAWatch()
    {
        // 75 hours pass the field's own rule; a watch started with them takes 23.
        m_watch->selectWatchMode();
        TimeField hours(*m_watch, TimeField::Which::Hours);
        hours.clearOnEntry();
        hours.text().set(QStringLiteral("75"));
        // normaliseOnExit keeps 75, because only the field's own limit of 99 applies here.
        hours.normaliseOnExit();
        QCOMPARE(hours.text().text(), QStringLiteral("75"));
        // Starting the run applies the Watch limit on hours. The capped value appears in the same
        // TextField that the TimeField refers to.
        m_watch->toggleRun();
        QCOMPARE(hours.text().text(), QStringLiteral("23"));
    }

    void clickDuringCountdownReadsAsZero()
    {
        m_watch->hoursText().set(QStringLiteral("0"));
        m_watch->minutesText().set(QStringLiteral("2"));
        m_watch->secondsText().set(QStringLiteral("30"));
        // The countdown runs from 0 2 30, and that value is also what the run stores as its
        // starting value.
        m_watch->toggleRun();
        TimeField minutes(*m_watch, TimeField::Which::Minutes);
        minutes.clearOnEntry();
        // Seconds are still above zero, so this tick only lowers them to 29; the emptied minutes
        // field is not rewritten.
        m_clock.advance(1);
        m_watch->tick();
        QCOMPARE(m_watch->minutesText().text(), QString());
        QCOMPARE(m_watch->secondsText().text(), QStringLiteral("29"));
        TimeField seconds(*m_watch, TimeField::Which::Seconds);
        seconds.clearOnEntry();
        m_clock.advance(1);
        m_watch->tick();
        // Seconds read as 0 and borrow from the empty minutes, which read as 0
        // too: the countdown is over.
        QVERIFY(!m_watch->isRunning());
        // The ended run puts back the starting value recorded when the run began, so the emptied
        // fields show their numbers again.
        QCOMPARE(m_watch->minutesText().text(), QStringLiteral("2"));
        QCOMPARE(m_watch->secondsText().text(), QStringLiteral("30"));
    }
};

// QTEST_GUILESS_MAIN makes a main() that runs this class with a QCoreApplication and no GUI. The
// moc include supplies the meta-object code for a Q_OBJECT class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestTimeField)
#include "tst_TimeField.moc"
