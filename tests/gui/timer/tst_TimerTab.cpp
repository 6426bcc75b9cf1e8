/*
 * Qt Test cases that drive the timer page through its widgets and check what the page shows in
 * answer. Each test builds a Fixture, which wires fake settings, clipboard, poll switch and clock
 * into a MessageText and a TimerWatch. The fixture also binds three TimeField objects to the
 * watch's hours, minutes and seconds, and places a TimerTab in a shown window. Tests look controls
 * up by object name, click and type with QTest, and advance time one second per tick. They then
 * compare field texts, captions, enabled states and the alarm lines the watch hands to its
 * callback. The fixture's members are declared so that each is built after everything it takes a
 * reference to.
 */
#include "FakeClipboard.h"
#include "FakeClock.h"
#include "FakePollSwitch.h"
#include "FakeSettingsStore.h"
#include "MessageText.h"
#include "TimeField.h"
#include "TimerTab.h"
#include "TimerWatch.h"
#include "Twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

// Each private slot is one test; a slot ending in _data supplies rows to the slot of the same
// name, which QTest runs once per row with a fresh Fixture.
class TestTimerTab : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // Records every write with its section, key and text, and answers get(), so tests can read
        // back what the message field stored.
        FakeSettingsStore store;
        FakeClipboard clipboard;
        // Receives the address of the clipboard's call list rather than its own copy.
        FakePollSwitch poll{&clipboard.calls};
        // Each tick below moves it one second, so after the n-th tick the clock label is expected
        // to read 14:05:0n.
        FakeClock clock; // 14:05:00
        // Holds references to the three fakes above, which is why it is declared after them.
        MessageText message{store, clipboard, poll};
        // One entry per alarm, in the form "message @ time"; tests compare the whole list, so its
        // size also counts the alarms.
        QStringList alarms;
        // The callback joins the message line and the time line; the time line carries hours and
        // minutes only, so an alarm at 14:05:03 is expected as "... @ 14:05".
        TimerWatch watch{clock, message,
                         [this](const QString &messageLine, const QString &timeLine) {
                             alarms << messageLine + u" @ "_s + timeLine;
                         },
                         QLocale::c()};
        // Each TimeField binds to one of the watch's three text fields, chosen by Which; the tab
        // receives them in hours, minutes, seconds order.
        TimeField hours{watch, TimeField::Which::Hours};
        TimeField minutes{watch, TimeField::Which::Minutes};
        TimeField seconds{watch, TimeField::Which::Seconds};
        // Parent of the tab. Being declared last, it is destroyed first, so the page and its
        // children go before the models and fakes they refer to.
        QWidget window;
        // Owned by window as its child; pageMayGoBeforeItsModels deletes it early and sets it back
        // to null.
        TimerTab *tab = nullptr;

        Fixture()
        {
            // Sizes are given in twips and converted with Twips::toPixels, as every expected
            // geometry below is.
            window.resize(Twips::toPixels(5412), Twips::toPixels(6504));
            tab = new TimerTab(watch, {&hours, &minutes, &seconds}, message, &window);
            // The page is shifted down by Twips::tabRow and shortened by the same amount, so its
            // bottom edge stays at 840 + 4812 twips.
            tab->setGeometry(Twips::rect(120, 840 + Twips::tabRow, 5172, 4812 - Twips::tabRow));
            window.show();
            // QVERIFY in a constructor records the failure and returns early; clicks in the tests
            // need the window to be exposed first.
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        // findChild searches all descendants of the tab, so controls inside the frames are found
        // too; it returns null when no child of type T carries that name.
        template <typename T = QWidget> T *control(const QString &name) const
        {
            return tab->findChild<T *>(name);
        }
        QLineEdit *edit(const QString &name) const { return control<QLineEdit>(name); }
        QPushButton *button(const QString &name) const { return control<QPushButton>(name); }
        QToolButton *modeButton(const QString &name) const { return control<QToolButton>(name); }
        QLabel *label(const QString &name) const { return control<QLabel>(name); }
        // The clock moves first so that watch.tick() reads the new time; reversing the two calls
        // would leave the watch one second behind.
        void tick()
        {
            clock.advance(1);
            watch.tick();
        }
        // Clicks into a field, as the user does before typing.
        void enter(QLineEdit *field) { QTest::mouseClick(field, Qt::LeftButton); }
        // Returned in hours, minutes, seconds order (Text16, Text17, Text14), which every expected
        // list below follows.
        QStringList fieldTexts() const
        {
            return {edit(u"Text16"_s)->text(), edit(u"Text17"_s)->text(),
                    edit(u"Text14"_s)->text()};
        }
    };

private slots:
    // One row per control: its parent frame, its geometry in twips relative to that frame or to
    // the page, its caption, its tool tip and its font size.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("frame"); // empty: on the page
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<double>("pointSize"); // 0: no font named

        // Serves as the expected value for both "no frame" and "no tool tip".
        const QString none;
        QTest::newRow("Frame1") << u"Frame1"_s << none << QRect(120, 360, 4932, 852)
                                << u"Current time"_s << none << 0.0;
        // An empty caption for Label5 skips the accessible-name check, but the label's text must
        // still be empty.
        QTest::newRow("Label5") << u"Label5"_s << u"Frame1"_s << QRect(240, 240, 4476, 492)
                                << QString() << none << 18.0;
        QTest::newRow("Frame2") << u"Frame2"_s << none << QRect(120, 1200, 4932, 1332) << u"Timer"_s
                                << none << 0.0;
        QTest::newRow("Command48") << u"Command48"_s << u"Frame2"_s << QRect(240, 240, 612, 972)
                                   << u"Watch"_s << u"Activate the Watch Mode"_s << 0.0;
        QTest::newRow("Text16") << u"Text16"_s << u"Frame2"_s << QRect(1200, 240, 492, 420)
                                << u"Hours"_s << none << 13.8;
        QTest::newRow("Label3") << u"Label3"_s << u"Frame2"_s << QRect(1800, 240, 252, 372)
                                << u"h"_s << none << 13.8;
        QTest::newRow("Text17") << u"Text17"_s << u"Frame2"_s << QRect(2160, 240, 492, 420)
                                << u"Minutes"_s << none << 13.8;
        QTest::newRow("Label4") << u"Label4"_s << u"Frame2"_s << QRect(2760, 240, 252, 372)
                                << u"m"_s << none << 13.8;
        QTest::newRow("Text14") << u"Text14"_s << u"Frame2"_s << QRect(3120, 240, 492, 420)
                                << u"Seconds"_s << none << 13.8;
        QTest::newRow("Label6") << u"Label6"_s << u"Frame2"_s << QRect(3600, 240, 252, 372)
                                << u"s"_s << none << 13.8;
        QTest::newRow("Command47") << u"Command47"_s << u"Frame2"_s << QRect(4080, 240, 612, 972)
                                   << u"Timer"_s << u"Activate the Timer Mode"_s << 0.0;
        QTest::newRow("Command45") << u"Command45"_s << u"Frame2"_s << QRect(1080, 720, 2772, 372)
                                   << u"Activate Timer"_s << none << 13.8;
        QTest::newRow("Command46") << u"Command46"_s << u"Frame2"_s << QRect(1080, 1080, 2772, 192)
                                   << u"Reset Timer to starting value"_s << none << 0.0;
        QTest::newRow("Frame3") << u"Frame3"_s << none << QRect(120, 2520, 4932, 2172)
                                << u"Message"_s << none << 0.0;
        QTest::newRow("Text13") << u"Text13"_s << u"Frame3"_s << QRect(120, 240, 4692, 1332)
                                << u"Message"_s << none << 0.0;
        QTest::newRow("Command42")
            << u"Command42"_s << u"Frame3"_s << QRect(120, 1680, 1932, 372)
            << u"Get text from ClipBoard"_s
            << u"Insert the current ClipBoard Entry into the message text field"_s << 0.0;
        QTest::newRow("Command44") << u"Command44"_s << u"Frame3"_s << QRect(2160, 1680, 612, 372)
                                   << u"Clear"_s << u"Clear the message text field"_s << 0.0;
        QTest::newRow("Command43")
            << u"Command43"_s << u"Frame3"_s << QRect(2880, 1680, 1932, 372)
            << u"Copy text to ClipBoard"_s
            << u"Use the current message text field as a ClipBoard Entry"_s << 0.0;
    }
    // Checks every control's parent, geometry, accessible texts and font, then runs checks that
    // depend on which widget class it is.
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, frame);
        QFETCH(QRect, twips);
        QFETCH(QString, caption);
        QFETCH(QString, toolTip);
        QFETCH(double, pointSize);

        Fixture f;
        // The default template argument QWidget lets one lookup serve every control type.
        QWidget *widget = f.control(name);
        QVERIFY(widget);
        // Controls placed directly on the page are placed with Twips::onTabPage; controls inside a
        // frame use plain Twips::rect relative to that frame.
        if (frame.isEmpty()) {
            QCOMPARE(widget->parentWidget(), f.tab);
            QCOMPARE(widget->geometry(),
                     Twips::onTabPage(twips.x(), twips.y(), twips.width(), twips.height()));
        } else {
            QCOMPARE(widget->parentWidget()->objectName(), frame);
            QCOMPARE(widget->geometry(),
                     Twips::rect(twips.x(), twips.y(), twips.width(), twips.height()));
        }
        if (!caption.isEmpty())
            QCOMPARE(widget->accessibleName(), caption);
        // The tool tip also serves as the accessible description; where the row has none, both
        // must be empty.
        QCOMPARE(widget->toolTip(), toolTip);
        QCOMPARE(widget->accessibleDescription(), toolTip);
        // A point size of 0 means the row names no font, and the font checks are skipped.
        if (pointSize > 0) {
            QCOMPARE(widget->font().family(), u"MS Sans Serif"_s);
            QCOMPARE(widget->font().pointSizeF(), pointSize);
        }

        // The casts run from the most specific case: group boxes, then any button (push and tool
        // buttons alike), then labels and line edits. Whatever remains must be the message editor,
        // or the QVERIFY fails.
        if (auto *box = qobject_cast<QGroupBox *>(widget)) {
            QCOMPARE(box->title(), caption);
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            QCOMPARE(button->text(), caption);
            // A click takes the focus, so a time field is tidied before it acts.
            QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
            if (auto *tool = qobject_cast<QToolButton *>(widget)) {
                QCOMPARE(tool->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
                // The icon must render a non-null pixmap at the button's icon size, not merely be
                // set.
                QVERIFY(!tool->icon().pixmap(tool->iconSize()).isNull());
            }
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            QCOMPARE(label->text(), caption);
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            // Time fields start as "0", right-aligned.
            QCOMPARE(edit->text(), u"0"_s);
            QVERIFY(edit->alignment() & Qt::AlignRight);
        } else {
            auto *message = qobject_cast<QPlainTextEdit *>(widget);
            QVERIFY(message);
            QCOMPARE(message->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            QVERIFY(!message->isReadOnly());
        }
    }

    // At start the page is in Timer mode. Start is enabled, Reset is not, and the Timer mode
    // button is disabled because that mode is already chosen. The clock label stays empty until
    // the first tick.
    void enabledStatesAtStart()
    {
        Fixture f;
        QVERIFY(f.button(u"Command45"_s)->isEnabled());
        QVERIFY(!f.button(u"Command46"_s)->isEnabled());
        QVERIFY(!f.modeButton(u"Command47"_s)->isEnabled());
        QVERIFY(f.modeButton(u"Command48"_s)->isEnabled());
        QVERIFY(f.label(u"Label3"_s)->alignment() & Qt::AlignLeft);
        QVERIFY(f.label(u"Label4"_s)->alignment() & Qt::AlignLeft);
        QVERIFY(f.label(u"Label6"_s)->alignment() & Qt::AlignRight);
        QCOMPARE(f.label(u"Label5"_s)->text(), QString());
    }

    // Traces a 2-second countdown: the first tick shows 1, the second shows 0 without an alarm,
    // and the third raises the alarm. The fields then hold the starting value 2 again, so the run
    // takes three ticks.
    void countdownRunsOnTicks()
    {
        Fixture f;
        QLineEdit *seconds = f.edit(u"Text14"_s);
        // Clicking empties the field, so typing "2" leaves exactly "2".
        f.enter(seconds);
        QTest::keyClicks(seconds, u"2"_s);
        QTest::mouseClick(f.button(u"Command45"_s), Qt::LeftButton);

        QCOMPARE(f.watch.runMarker().text(), u"run"_s);
        QCOMPARE(f.button(u"Command45"_s)->text(), u"Stop Timer"_s);
        QCOMPARE(f.button(u"Command45"_s)->accessibleName(), u"Stop Timer"_s);
        QVERIFY(f.button(u"Command46"_s)->isEnabled());
        QVERIFY(!f.modeButton(u"Command47"_s)->isEnabled());
        QVERIFY(f.modeButton(u"Command48"_s)->isEnabled());

        // The clock label updates on the same tick as the countdown and reads 14:05:01 here.
        f.tick();
        QCOMPARE(f.fieldTexts(), (QStringList{u"0"_s, u"0"_s, u"1"_s}));
        QCOMPARE(f.label(u"Label5"_s)->text(), u"14:05:01"_s);
        f.tick();
        QCOMPARE(f.fieldTexts(), (QStringList{u"0"_s, u"0"_s, u"0"_s}));
        QVERIFY(f.alarms.isEmpty());
        f.tick();
        QCOMPARE(f.alarms, QStringList{u"The Timer has reached zero! @ 14:05"_s});
        // Ready for the same countdown again.
        QCOMPARE(f.fieldTexts(), (QStringList{u"0"_s, u"0"_s, u"2"_s}));
        QCOMPARE(f.button(u"Command45"_s)->text(), u"Activate Timer"_s);
        QVERIFY(f.button(u"Command46"_s)->isEnabled());
        QCOMPARE(f.label(u"Label5"_s)->text(), u"14:05:03"_s);
    }

    // With 3 minutes set, one tick borrows a minute: 0:3:0 becomes 0:2:59. Reset restores 0:3:0
    // while the watch keeps running, and a second click on Command45 stops it.
    void buttonsReachTheEngine()
    {
        Fixture f;
        QLineEdit *minutes = f.edit(u"Text17"_s);
        f.enter(minutes);
        QTest::keyClicks(minutes, u"3"_s);
        QTest::mouseClick(f.button(u"Command45"_s), Qt::LeftButton);
        f.tick();
        QCOMPARE(f.fieldTexts(), (QStringList{u"0"_s, u"2"_s, u"59"_s}));
        QTest::mouseClick(f.button(u"Command46"_s), Qt::LeftButton);
        QCOMPARE(f.fieldTexts(), (QStringList{u"0"_s, u"3"_s, u"0"_s}));
        QVERIFY(f.watch.isRunning());
        QTest::mouseClick(f.button(u"Command45"_s), Qt::LeftButton);
        QVERIFY(!f.watch.isRunning());
        QCOMPARE(f.button(u"Command45"_s)->text(), u"Activate Timer"_s);
    }

    // Watch mode fills the fields with the current clock time, zero-padded as 14, 05, 00. It turns
    // Label3 and Label4 into centred colons, blanks Label6 and swaps both mode buttons' enabled
    // states. Going back to Timer zeroes the fields and restores "s".
    void modeButtonsSwitchTheFrame()
    {
        Fixture f;
        QTest::mouseClick(f.modeButton(u"Command48"_s), Qt::LeftButton);
        QCOMPARE(f.control<QGroupBox>(u"Frame2"_s)->title(), u"Watch"_s);
        QCOMPARE(f.fieldTexts(), (QStringList{u"14"_s, u"05"_s, u"00"_s}));
        QCOMPARE(f.label(u"Label3"_s)->text(), u":"_s);
        QCOMPARE(f.label(u"Label4"_s)->text(), u":"_s);
        QCOMPARE(f.label(u"Label6"_s)->text(), QString());
        QVERIFY(f.label(u"Label3"_s)->alignment() & Qt::AlignHCenter);
        QVERIFY(f.label(u"Label4"_s)->alignment() & Qt::AlignHCenter);
        QCOMPARE(f.button(u"Command45"_s)->text(), u"Activate Watch"_s);
        QCOMPARE(f.button(u"Command46"_s)->text(), u"Reset Watch to starting value"_s);
        QVERIFY(f.modeButton(u"Command47"_s)->isEnabled());
        QVERIFY(!f.modeButton(u"Command48"_s)->isEnabled());

        QTest::mouseClick(f.modeButton(u"Command47"_s), Qt::LeftButton);
        QCOMPARE(f.control<QGroupBox>(u"Frame2"_s)->title(), u"Timer"_s);
        QCOMPARE(f.fieldTexts(), (QStringList{u"0"_s, u"0"_s, u"0"_s}));
        QCOMPARE(f.label(u"Label6"_s)->text(), u"s"_s);
        QVERIFY(f.label(u"Label3"_s)->alignment() & Qt::AlignLeft);
        QVERIFY(f.modeButton(u"Command48"_s)->isEnabled());
        QVERIFY(!f.modeButton(u"Command47"_s)->isEnabled());
    }

    // In Watch mode the fields start at 14:05:00, and typing 3 into the emptied seconds makes the
    // target 14:05:03. The colons go blank on the first tick and return on the second. The third
    // tick reaches the target, raises the alarm, shows the colons and leaves the fields at the
    // target.
    void watchBlinksAndFires()
    {
        Fixture f;
        QTest::mouseClick(f.modeButton(u"Command48"_s), Qt::LeftButton);
        QLineEdit *seconds = f.edit(u"Text14"_s);
        f.enter(seconds);
        QTest::keyClicks(seconds, u"3"_s);
        QTest::mouseClick(f.button(u"Command45"_s), Qt::LeftButton);
        QCOMPARE(f.button(u"Command45"_s)->text(), u"Stop Watch"_s);

        f.tick();
        QCOMPARE(f.label(u"Label3"_s)->text(), QString());
        QCOMPARE(f.label(u"Label4"_s)->text(), QString());
        f.tick();
        QCOMPARE(f.label(u"Label3"_s)->text(), u":"_s);
        QVERIFY(f.alarms.isEmpty());
        f.tick(); // 14:05:03
        QCOMPARE(f.alarms, QStringList{u"The defined time has been reached! @ 14:05"_s});
        QCOMPARE(f.label(u"Label3"_s)->text(), u":"_s);
        QCOMPARE(f.label(u"Label4"_s)->text(), u":"_s);
        QCOMPARE(f.button(u"Command45"_s)->text(), u"Activate Watch"_s);
        QCOMPARE(f.fieldTexts(), (QStringList{u"14"_s, u"05"_s, u"03"_s}));
    }

    // Entry rules per row. The field is set to "before", clicked (which empties it), then "typed"
    // is entered. The text during typing must be "whileTyping", and after Tab moves the focus away
    // it must be "afterLeaving".
    void typingFollowsTheEntryRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("watchMode");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("whileTyping");
        QTest::addColumn<QString>("afterLeaving");

        // Leaving an emptied field writes a zero: "0" in Timer mode, "00" for minutes in Watch
        // mode.
        QTest::newRow("click empties, hours")
            << u"Text16"_s << false << u"25"_s << QString() << QString() << u"0"_s;
        QTest::newRow("click empties, watch minutes")
            << u"Text17"_s << true << u"25"_s << QString() << QString() << u"00"_s;
        // Letters, signs, punctuation and the space are all refused, leaving only the digit 4.
        QTest::newRow("only digits")
            << u"Text14"_s << false << u"0"_s << u"a-.,+ 4x"_s << u"4"_s << u"4"_s;
        QTest::newRow("two digits at most")
            << u"Text16"_s << false << u"0"_s << u"123"_s << u"12"_s << u"12"_s;
        // keyClicks sends "\b" as a Backspace key, so 4, 5, Backspace, 6 yields "46".
        QTest::newRow("backspace with two digits")
            << u"Text17"_s << false << u"0"_s << u"45\b6"_s << u"46"_s << u"46"_s;
        // Timer minutes above 59 are kept while typing and cut to 59 on leaving, while Watch hours
        // keep 75 in the next row.
        QTest::newRow("minutes bounded")
            << u"Text17"_s << false << u"0"_s << u"75"_s << u"75"_s << u"59"_s;
        QTest::newRow("hours keep 75")
            << u"Text16"_s << true << u"0"_s << u"75"_s << u"75"_s << u"75"_s;
        // Watch seconds are padded to two digits on leaving ("7" becomes "07"), while Timer
        // seconds drop the leading zero ("07" becomes "7"). Watch hours also lose it ("05" becomes
        // "5").
        QTest::newRow("watch seconds 7")
            << u"Text14"_s << true << u"0"_s << u"7"_s << u"7"_s << u"07"_s;
        QTest::newRow("timer seconds 07")
            << u"Text14"_s << false << u"0"_s << u"07"_s << u"07"_s << u"7"_s;
        QTest::newRow("hours 05") << u"Text16"_s << true << u"0"_s << u"05"_s << u"05"_s << u"5"_s;
    }
    void typingFollowsTheEntryRules()
    {
        QFETCH(QString, field);
        QFETCH(bool, watchMode);
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, whileTyping);
        QFETCH(QString, afterLeaving);

        Fixture f;
        if (watchMode)
            f.watch.selectWatchMode();
        QLineEdit *edit = f.edit(field);
        // Picks the watch's text model that belongs to the chosen field, so the edit and its model
        // can be compared side by side.
        TextField &model = field == u"Text16"_s   ? f.watch.hoursText()
                           : field == u"Text17"_s ? f.watch.minutesText()
                                                  : f.watch.secondsText();
        // Setting the model must show in the edit at once, before any focus change.
        model.set(before);
        QCOMPARE(edit->text(), before);

        f.enter(edit);
        QVERIFY(edit->hasFocus());
        QCOMPARE(edit->text(), QString());
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), whileTyping);
        QCOMPARE(model.text(), whileTyping);

        // Tab takes the focus out of the field, which is what triggers the tidying checked below.
        QTest::keyClick(edit, Qt::Key_Tab);
        QVERIFY(!edit->hasFocus());
        QCOMPARE(model.text(), afterLeaving);
        QCOMPARE(edit->text(), afterLeaving);
    }

    // Tab from hours into minutes empties minutes ("34" becomes empty) just as a click would.
    // Hours are tidied to "9", and seconds, never entered, keep "0".
    void keyboardFocusEmptiesTheField()
    {
        Fixture f;
        f.watch.hoursText().set(u"12"_s);
        f.watch.minutesText().set(u"34"_s);
        QLineEdit *hours = f.edit(u"Text16"_s);
        f.enter(hours);
        QTest::keyClicks(hours, u"9"_s);
        QTest::keyClick(hours, Qt::Key_Tab);
        QVERIFY(f.edit(u"Text17"_s)->hasFocus());
        QCOMPARE(f.fieldTexts(), (QStringList{u"9"_s, QString(), u"0"_s}));
    }

    // Clicking Start takes the focus because buttons use StrongFocus. The seconds field is
    // therefore padded to "07" before the watch reads its starting seconds.
    void fieldIsTidiedBeforeTheButtonActs()
    {
        Fixture f;
        QTest::mouseClick(f.modeButton(u"Command48"_s), Qt::LeftButton);
        QLineEdit *seconds = f.edit(u"Text14"_s);
        f.enter(seconds);
        QTest::keyClicks(seconds, u"7"_s);
        QCOMPARE(seconds->text(), u"7"_s);

        QTest::mouseClick(f.button(u"Command45"_s), Qt::LeftButton);
        QVERIFY(f.watch.isRunning());
        QCOMPARE(f.watch.startSeconds().text(), u"07"_s);
        QCOMPARE(seconds->text(), u"07"_s);
    }

    // Focus events with ActiveWindowFocusReason must neither tidy nor empty the field; in Timer
    // mode, tidying would have turned "07" into "7".
    void windowFocusChangesLeaveTheFieldAlone()
    {
        Fixture f;
        QLineEdit *seconds = f.edit(u"Text14"_s);
        f.enter(seconds);
        QTest::keyClicks(seconds, u"07"_s);
        // The window losing and regaining the focus is no move between fields.
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        // sendEvent delivers the focus event straight to the field, without really changing window
        // activation.
        QCoreApplication::sendEvent(seconds, &out);
        QCOMPARE(f.watch.secondsText().text(), u"07"_s);
        QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(seconds, &in);
        QCOMPARE(f.watch.secondsText().text(), u"07"_s);
    }

    // With a 1-hour countdown running, clicking the hours field empties it. The next tick reads
    // 0:0:0, raises one alarm and restores the starting value 1, 0, 0.
    void fieldClickedDuringCountdownCountsAsZero()
    {
        Fixture f;
        f.watch.hoursText().set(u"1"_s);
        QTest::mouseClick(f.button(u"Command45"_s), Qt::LeftButton);
        f.enter(f.edit(u"Text16"_s));
        QCOMPARE(f.fieldTexts(), (QStringList{QString(), u"0"_s, u"0"_s}));
        // The emptied hours read as 0: no hour to borrow from, the run ends.
        f.tick();
        QCOMPARE(f.alarms.size(), 1);
        QCOMPARE(f.fieldTexts(), (QStringList{u"1"_s, u"0"_s, u"0"_s}));
    }

    // Each keystroke stores the whole text under section MessageEntries and key MessageEntry. "G",
    // "o", Return and "!" give four writes, each a longer prefix of the final text.
    void messageTypingStoresEachChange()
    {
        Fixture f;
        auto *message = f.control<QPlainTextEdit>(u"Text13"_s);
        message->setFocus();
        QTest::keyClicks(message, u"Go"_s);
        QTest::keyClick(message, Qt::Key_Return);
        QTest::keyClicks(message, u"!"_s);

        QCOMPARE(f.message.text().text(), u"Go\n!"_s);
        QStringList written;
        for (const auto &w : f.store.writes) {
            QCOMPARE(w.section, u"MessageEntries"_s);
            QCOMPARE(w.key, u"MessageEntry"_s);
            written << w.text;
        }
        QCOMPARE(written, (QStringList{u"G"_s, u"Go"_s, u"Go\n"_s, u"Go\n!"_s}));
    }

    // Text loaded with CRLF shows with plain line feeds in the editor, and Copy puts the CRLF form
    // on the clipboard. Get text replaces the editor text and stores it, and Clear empties both
    // the editor and the stored entry.
    void messageButtons()
    {
        Fixture f;
        f.message.loadMessage(u"line one\r\nline two"_s);
        auto *message = f.control<QPlainTextEdit>(u"Text13"_s);
        QCOMPARE(message->toPlainText(), u"line one\nline two"_s);

        // The call list is emptied here so that the "clear" found afterwards can only come from
        // the Copy click.
        f.clipboard.calls.clear();
        QTest::mouseClick(f.button(u"Command43"_s), Qt::LeftButton);
        QCOMPARE(f.clipboard.text, u"line one\r\nline two"_s);
        QVERIFY(f.clipboard.calls.contains(u"clear"_s));

        f.clipboard.copyText(u"from elsewhere"_s);
        QTest::mouseClick(f.button(u"Command42"_s), Qt::LeftButton);
        QCOMPARE(message->toPlainText(), u"from elsewhere"_s);
        QCOMPARE(f.store.get(u"MessageEntries"_s, u"MessageEntry"_s), u"from elsewhere"_s);

        QTest::mouseClick(f.button(u"Command44"_s), Qt::LeftButton);
        QCOMPARE(message->toPlainText(), QString());
        QCOMPARE(f.store.get(u"MessageEntries"_s, u"MessageEntry"_s), QString());
    }

    // A typed message replaces the default alarm line. With all fields at 0, the alarm comes on
    // the first tick after Start.
    void messageGoesIntoTheAlarm()
    {
        Fixture f;
        auto *message = f.control<QPlainTextEdit>(u"Text13"_s);
        message->setFocus();
        QTest::keyClicks(message, u"Tea"_s);
        QTest::mouseClick(f.button(u"Command45"_s), Qt::LeftButton);
        f.tick();
        QCOMPARE(f.alarms, QStringList{u"Tea @ 14:05"_s});
    }

    // After the page is deleted, switching mode, ticking and changing the message must still work,
    // and the message must still be stored.
    void pageMayGoBeforeItsModels()
    {
        Fixture f;
        delete f.tab;
        f.tab = nullptr;
        f.watch.selectWatchMode();
        f.tick();
        f.message.text().set(u"after the page"_s);
        QCOMPARE(f.store.get(u"MessageEntries"_s, u"MessageEntry"_s), u"after the page"_s);
    }
};

QTEST_MAIN(TestTimerTab)
#include "tst_TimerTab.moc"
