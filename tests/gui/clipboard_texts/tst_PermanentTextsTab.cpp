/*
 * Tests the page that shows three permanent texts. Each text is a PermanentText model that
 * persists into a fake settings store and writes to a fake clipboard through a fake poll switch. A
 * Fixture builds the models, a parent window sized in twips and the page placed inside it, and
 * shows the window unless asked not to. The tests check control geometry and captions against twip
 * rectangles, that Insert and Clear drive the model, clipboard and store, that typing reaches the
 * model exactly, and that a hidden page catches up with model changes once shown. Slot n's field
 * is Text(100+n), its Insert button Command(99+2n) and its Clear button Command(100+2n).
 */
#include "FakeClipboard.h"
#include "FakePollSwitch.h"
#include "FakeSettingsStore.h"
#include "PermanentText.h"
#include "PermanentTextsTab.h"
#include "Twips.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace Qt::StringLiterals;

class TestPermanentTextsTab : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        FakeSettingsStore store;
        FakeClipboard clipboard;
        // The poll switch logs into the clipboard's own call list, so its suspend and rearm
        // entries interleave with the clipboard's clear and write in one sequence.
        FakePollSwitch poll{&clipboard.calls};
        PermanentText text1{1, store, clipboard, poll};
        PermanentText text2{2, store, clipboard, poll};
        PermanentText text3{3, store, clipboard, poll};
        // Members are destroyed in reverse order, so the window goes before the models, taking the
        // page it parents with it; tab is never deleted separately.
        QWidget window;
        PermanentTextsTab *tab = nullptr;

        explicit Fixture(bool show = true)
        {
            window.resize(Twips::toPixels(5412), Twips::toPixels(6504));
            tab = new PermanentTextsTab({&text1, &text2, &text3}, &window);
            // Adding tabRow to the top and subtracting it from the height moves the page below the
            // tab row while keeping its bottom edge at 840 + 4812 twips.
            tab->setGeometry(Twips::rect(120, 840 + Twips::tabRow, 5172, 4812 - Twips::tabRow));
            if (show) {
                window.show();
                QVERIFY(QTest::qWaitForWindowExposed(&window));
            }
        }
        // Any slot other than 1 or 2 maps to text3.
        PermanentText &model(int slot) { return slot == 1 ? text1 : slot == 2 ? text2 : text3; }
        // For example, slot 2's Insert button is number 103 (99 + 4) and its Clear button is
        // number 104.
        QToolButton *button(int number) const
        {
            return tab->findChild<QToolButton *>(u"Command%1"_s.arg(number));
        }
        QPlainTextEdit *field(int slot) const
        {
            // Slot 3, for example, maps to the field named Text103.
            return tab->findChild<QPlainTextEdit *>(u"Text%1"_s.arg(100 + slot));
        }
    };

    // Shared data rows for the tests that run once per slot.
    static void addSlotRows()
    {
        QTest::addColumn<int>("slot");
        QTest::newRow("slot 1") << 1;
        QTest::newRow("slot 2") << 2;
        QTest::newRow("slot 3") << 3;
    }

private slots:
    // Each row gives an object name, the expected rectangle in twips on the tab page, the caption
    // (the button text or the field's accessible name) and the tooltip, which is empty for fields.
    // Insert and Clear alternate down the left side, and each slot's field starts level with its
    // Insert button.
    void buttonsAndFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("toolTip");
        const QString insertTip = u"Use this permanent text as ClipBoard Entry"_s;
        const QString clearTip = u"Clear this permanent text"_s;
        QTest::newRow("Command101")
            << u"Command101"_s << QRect(120, 360, 612, 612) << u"Insert"_s << insertTip;
        QTest::newRow("Command102")
            << u"Command102"_s << QRect(120, 1080, 612, 612) << u"Clear"_s << clearTip;
        QTest::newRow("Command103")
            << u"Command103"_s << QRect(120, 1860, 612, 612) << u"Insert"_s << insertTip;
        QTest::newRow("Command104")
            << u"Command104"_s << QRect(120, 2580, 612, 612) << u"Clear"_s << clearTip;
        QTest::newRow("Command105")
            << u"Command105"_s << QRect(120, 3360, 612, 612) << u"Insert"_s << insertTip;
        QTest::newRow("Command106")
            << u"Command106"_s << QRect(120, 4080, 612, 612) << u"Clear"_s << clearTip;
        QTest::newRow("Text101") << u"Text101"_s << QRect(840, 360, 4212, 1332)
                                 << u"Permanent text 1"_s << QString();
        QTest::newRow("Text102") << u"Text102"_s << QRect(840, 1860, 4212, 1332)
                                 << u"Permanent text 2"_s << QString();
        QTest::newRow("Text103") << u"Text103"_s << QRect(840, 3360, 4212, 1332)
                                 << u"Permanent text 3"_s << QString();
    }
    void buttonsAndFields()
    {
        QFETCH(QString, name);
        QFETCH(QRect, twips);
        QFETCH(QString, caption);
        QFETCH(QString, toolTip);

        Fixture f;
        auto *widget = f.tab->findChild<QWidget *>(name);
        QVERIFY(widget);
        // onTabPage turns the twip rectangle into the page's pixel coordinates, so the check holds
        // at any twip to pixel ratio.
        QCOMPARE(widget->geometry(),
                 Twips::onTabPage(twips.x(), twips.y(), twips.width(), twips.height()));
        QCOMPARE(widget->accessibleName(), caption);
        QCOMPARE(widget->toolTip(), toolTip);
        QCOMPARE(widget->accessibleDescription(), toolTip);
        QVERIFY(widget->isEnabled());
        if (auto *button = qobject_cast<QToolButton *>(widget)) {
            QCOMPARE(button->text(), caption);
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
            // The icon must render to a real pixmap at the button's icon size.
            QVERIFY(!button->icon().pixmap(button->iconSize()).isNull());
        } else {
            auto *field = qobject_cast<QPlainTextEdit *>(widget);
            QVERIFY(field);
            QVERIFY(field->toPlainText().isEmpty());
            QCOMPARE(field->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            QVERIFY(!field->isReadOnly());
        }
    }

    void rulesBetweenTheSlots()
    {
        Fixture f;
        // Each rule is 30 twips tall and centred on its y, so Line3's top is at 1761. Both rules
        // span from x 120 to 5040.
        const QList<std::pair<QString, int>> rules = {{u"Line3"_s, 1776}, {u"Line4"_s, 3276}};
        for (const auto &[name, y] : rules) {
            auto *rule = f.tab->findChild<QFrame *>(name);
            QVERIFY(rule);
            QCOMPARE(rule->frameShape(), QFrame::HLine);
            const QRect expected = Twips::onTabPage(120, y - 15, 5040 - 120, 30);
            QCOMPARE(rule->geometry(), expected);
        }
    }

    void insertPutsTheTextOnTheClipboard_data() { addSlotRows(); }
    void insertPutsTheTextOnTheClipboard()
    {
        QFETCH(int, slot);
        Fixture f;
        const QString text = u"first line\nsecond line, slot %1"_s.arg(slot);
        f.model(slot).loadPermanentText(text);
        // Loading may already have logged calls, so the log is cleared to cover only the click.
        f.clipboard.calls.clear();

        QTest::mouseClick(f.button(99 + 2 * slot), Qt::LeftButton);

        // Insert runs in this order: suspend the poll, clear the clipboard, write the text, then
        // rearm. The field keeps showing the text afterwards.
        QCOMPARE(f.clipboard.calls,
                 (QStringList{u"suspend"_s, u"clear"_s, u"write:"_s + text, u"rearm"_s}));
        QCOMPARE(f.field(slot)->toPlainText(), text);
    }

    void clearEmptiesTheSlot_data() { addSlotRows(); }
    void clearEmptiesTheSlot()
    {
        QFETCH(int, slot);
        Fixture f;
        f.model(slot).loadPermanentText(u"to go"_s);
        QCOMPARE(f.field(slot)->toPlainText(), u"to go"_s);

        // Clear empties the model and the field, disables both of the slot's buttons and stores an
        // empty string under PermEntry<slot>, without touching the clipboard.
        QTest::mouseClick(f.button(100 + 2 * slot), Qt::LeftButton);

        QCOMPARE(f.model(slot).text().text(), QString());
        QCOMPARE(f.field(slot)->toPlainText(), QString());
        QVERIFY(!f.button(99 + 2 * slot)->isEnabled());
        QVERIFY(!f.button(100 + 2 * slot)->isEnabled());
        QCOMPARE(f.store.get(u"PermEntries"_s, u"PermEntry%1"_s.arg(slot)), u""_s);
        QVERIFY(f.clipboard.calls.isEmpty());
    }

    void typingReachesTheModel()
    {
        Fixture f;
        QPlainTextEdit *field = f.field(2);
        field->setFocus();
        QTest::keyClicks(field, u"ab"_s);

        QCOMPARE(f.text2.text().text(), u"ab"_s);
        // Every edit is one store write: two here for "ab".
        QCOMPARE(f.store.writes.size(), 2);
        QCOMPARE(f.store.get(u"PermEntries"_s, u"PermEntry2"_s), u"ab"_s);
        QVERIFY(f.button(103)->isEnabled());
        QCOMPARE(field->textCursor().position(), 2);

        // Deleting the last character disables both of slot 2's buttons.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(f.text2.text().text(), QString());
        QVERIFY(!f.button(103)->isEnabled());
        QVERIFY(!f.button(104)->isEnabled());
        QVERIFY(f.button(101)->isEnabled()); // the other slots stay Fresh

        QTest::keyClicks(field, u"x"_s);
        QVERIFY(f.button(103)->isEnabled());
        QVERIFY(f.button(104)->isEnabled());
        // Two writes for "ab", two for the backspaces and one for "x" make five.
        QCOMPARE(f.store.writes.size(), 5);
    }

    void typedCharactersKeptExactly()
    {
        Fixture f;
        QPlainTextEdit *field = f.field(1);
        field->setFocus();
        const QString typed = u"a\u00a0b\u2028ä"_s; // non-breaking space, line separator
        // Key_unknown events carry each character as raw text, so no key mapping can change it.
        // The model must hold the characters exactly, and Return appends a plain \n.
        for (const QChar ch : typed)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), {});
        QCOMPARE(f.text1.text().text(), typed);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(f.text1.text().text(), typed + u"\n"_s);
    }

    void modelTextStaysExactWhileShown()
    {
        Fixture f;
        const QString stored = u"one\r\ntwo\rthree"_s;
        f.text3.loadPermanentText(stored);
        // The field shows "one\r\ntwo\rthree" with each break as \n.
        QCOMPARE(f.field(3)->toPlainText(), u"one\ntwo\nthree"_s);
        // Showing the text is no edit: the model keeps its line breaks.
        QCOMPARE(f.text3.text().text(), stored);
        // The single write comes from the load; refreshing the field does not write again.
        QCOMPARE(f.store.writes.size(), 1);

        // Insert on slot 3 copies the stored form with CR LF and CR, not the displayed one.
        QTest::mouseClick(f.button(105), Qt::LeftButton);
        QCOMPARE(f.clipboard.text, stored);
    }

    // A load that lengthens the text keeps the cursor at 2. A load that shrinks the text to "h"
    // moves the cursor to its end at 1.
    void cursorStaysWhereItWas()
    {
        Fixture f;
        QPlainTextEdit *field = f.field(1);
        field->setFocus();
        QTest::keyClicks(field, u"hello"_s);
        QTextCursor cursor = field->textCursor();
        cursor.setPosition(2);
        field->setTextCursor(cursor);

        f.text1.loadPermanentText(u"hello world"_s);
        QCOMPARE(field->toPlainText(), u"hello world"_s);
        QCOMPARE(field->textCursor().position(), 2);

        f.text1.loadPermanentText(u"h"_s);
        QCOMPARE(field->textCursor().position(), 1);
    }

    void hiddenPageCatchesUpWhenShown()
    {
        // The window is never shown, so the page starts hidden.
        Fixture f(false);
        f.text1.loadPermanentText(u"while hidden"_s);
        // Button states follow the model at once, but the field stays empty until the page is
        // shown.
        QVERIFY(f.button(101)->isEnabled());
        QCOMPARE(f.field(1)->toPlainText(), QString());

        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QCOMPARE(f.field(1)->toPlainText(), u"while hidden"_s);
        // Catching up on show adds no store write; the one write is the load.
        QCOMPARE(f.store.writes.size(), 1);

        // The same holds for clearing: the buttons react while the page is hidden, the field
        // empties only on show, and the clear is the second write.
        f.window.hide();
        f.text1.clearPermanentText();
        QVERIFY(!f.button(101)->isEnabled());
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QCOMPARE(f.field(1)->toPlainText(), QString());
        QCOMPARE(f.store.writes.size(), 2);
    }

    // The page is destroyed before its models; a later edit to a model must still reach the store.
    void pageMayGoBeforeItsModels()
    {
        FakeSettingsStore store;
        FakeClipboard clipboard;
        FakePollSwitch poll;
        PermanentText a(1, store, clipboard, poll), b(2, store, clipboard, poll),
            c(3, store, clipboard, poll);
        {
            PermanentTextsTab tab({&a, &b, &c});
        }
        a.text().set(u"after the page"_s);
        QCOMPARE(store.get(u"PermEntries"_s, u"PermEntry1"_s), u"after the page"_s);
    }
};

QTEST_MAIN(TestPermanentTextsTab)
#include "tst_PermanentTextsTab.moc"
