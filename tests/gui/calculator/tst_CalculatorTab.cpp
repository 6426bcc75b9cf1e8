/*
 * GUI tests that drive a CalculatorTab bound to a Calculator model over a fake settings store and
 * a fake clipboard. They check captions, tooltips and accessibility, click sequences, typed keys,
 * fonts, geometry and tab order, and each comparison reads both the model's text and the widget's.
 * init builds fresh fakes, a model and a tab before every test, and cleanup destroys the tab
 * before the model it was built from. The buttons table, in row order, and the keypad grid are
 * walked by several tests, so any push button the tab gains must appear in buttons. A few tests
 * use the real application clipboard to show that the field's own shortcuts leave it alone.
 */
#include "Calculator.h"
#include "CalculatorTab.h"
#include "FakeClipboard.h"
#include "FakeSettingsStore.h"
#include "PersistedValues.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {

// One expected button; an empty caption marks an icon-only button and an empty toolTip means none
// is expected.
struct Control
{
    const char *name;
    const char *caption;
    const char *toolTip;
};

// Every button of the tab, row by row.
const Control buttons[] = {
    {"Command35", "M", "Save result to memory"},
    {"Command38", "MR", "Get result from memory"},
    {"Command39", "MC", "Clear memory"},
    {"Command9", "CE", "Clear the number field"},
    {"Command22", "", "Delete the last number entered"},
    {"Command40", "1/x", ""},
    {"Command30", "Sqrt", ""},
    {"Command17", "7", ""},
    {"Command18", "8", ""},
    {"Command19", "9", ""},
    {"Command23", "+", ""},
    {"Command34", "x^y", ""},
    {"Command33", "Quad", ""},
    {"Command14", "4", ""},
    {"Command15", "5", ""},
    {"Command16", "6", ""},
    {"Command24", "-", ""},
    {"Command37", "ln", ""},
    {"Command32", "%", ""},
    {"Command11", "1", ""},
    {"Command12", "2", ""},
    {"Command13", "3", ""},
    {"Command25", "x", ""},
    {"Command36", "e^x", ""},
    {"Command31", "Pi", ""},
    {"Command10", "0", ""},
    {"Command20", ",", ""},
    {"Command21", "+/-", ""},
    {"Command26", "\u00F7", ""},
    {"Command27", "=", "Get the result of the calculation"},
    {"Command29", "Get number from ClipBoard",
     "Insert the current ClipBoard Entry into the calculator"},
    {"Command28", "Copy result to ClipBoard", "Use the current result as a ClipBoard Entry"},
};

// The keypad as laid out, rows 2 to 6 of six columns; "" is an empty cell.
const char *const keypad[5][6] = {
    {"Command35", "Command38", "Command39", "", "Command9", "Command22"},
    {"Command40", "Command30", "Command17", "Command18", "Command19", "Command23"},
    {"Command34", "Command33", "Command14", "Command15", "Command16", "Command24"},
    {"Command37", "Command32", "Command11", "Command12", "Command13", "Command25"},
    {"Command36", "Command31", "Command10", "Command20", "Command21", "Command26"},
};

// Lets button sizes differ by one pixel, as a grid can hand leftover pixels to some cells only.
bool withinAPixel(int a, int b)
{
    return std::abs(a - b) <= 1;
}

} // namespace

class tst_CalculatorTab : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void everyButtonIsListed();
    void buttonsReachTheirOperations_data();
    void buttonsReachTheirOperations();
    void keysTypedIntoTheDisplay_data();
    void keysTypedIntoTheDisplay();
    void typedDigitGoesInAtTheCaret();
    void enterAndClipboardShortcutsAreSwallowed();
    void deleteKeyEditsDirectly();
    void swallowedKeyEmptiesAResult();
    void pasteIntoDisplayKeepsLineBreaks();
    void displayMirrorsTheModel();
    void clipboardButtons();
    void memoryButtonsFollowAvailability();
    void fonts();
    void layout();
    void tabOrderFollowsTheRows();

private:
    QPushButton *button(const char *name) const;
    QLineEdit *display() const;
    void click(const QString &names);

    // The fakes are reset by assignment in init and keep their addresses, while the model and the
    // tab are rebuilt on top of them.
    FakeSettingsStore m_store;
    FakeClipboard m_clipboard;
    std::unique_ptr<Calculator> m_model;
    std::unique_ptr<CalculatorTab> m_tab;
};

// The expected texts below use '.' as the decimal point, matching the US English locale given
// here; the fixed size gives the layout test a known area.
void tst_CalculatorTab::init()
{
    m_store = FakeSettingsStore();
    m_clipboard = FakeClipboard();
    m_model = std::make_unique<Calculator>(m_store, m_clipboard,
                                           QLocale(QLocale::English, QLocale::UnitedStates));
    m_tab = std::make_unique<CalculatorTab>(*m_model);
    m_tab->resize(340, 290);
    m_tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
}

// The tab is built from a reference to the model, so it must go first.
void tst_CalculatorTab::cleanup()
{
    m_tab.reset();
    m_model.reset();
}

// Yields null when no child has that name; callers other than click use the result unchecked.
QPushButton *tst_CalculatorTab::button(const char *name) const
{
    return m_tab->findChild<QPushButton *>(QString::fromLatin1(name));
}

QLineEdit *tst_CalculatorTab::display() const
{
    return m_tab->findChild<QLineEdit *>(QStringLiteral("Text7"));
}

// Empty parts are skipped, so an empty string clicks nothing, which the key rows with no clicks
// rely on; a missing button is reported by its name.
void tst_CalculatorTab::click(const QString &names)
{
    for (const QString &name : names.split(u' ', Qt::SkipEmptyParts)) {
        auto *b = m_tab->findChild<QPushButton *>(name);
        QVERIFY2(b, qPrintable(name));
        QTest::mouseClick(b, Qt::LeftButton);
    }
}

// One row per button, tagged by its name; the caption is read as UTF-8 because the division sign
// lies outside ASCII.
void tst_CalculatorTab::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");
    for (const Control &c : buttons)
        QTest::newRow(c.name) << QString::fromLatin1(c.name) << QString::fromUtf8(c.caption)
                              << QString::fromLatin1(c.toolTip);
}

void tst_CalculatorTab::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, toolTip);

    auto *b = m_tab->findChild<QPushButton *>(name);
    QVERIFY(b);
    QCOMPARE(b->text(), caption);
    QCOMPARE(b->toolTip(), toolTip);
    QCOMPARE(b->accessibleDescription(), toolTip);
    // An icon-only button is named by its tooltip.
    QCOMPARE(b->accessibleName(), caption.isEmpty() ? toolTip : caption);
    // An icon-only button must show an icon.
    if (caption.isEmpty())
        QVERIFY(!b->icon().isNull());
    // Memory recall and clear start disabled because nothing is stored yet; every other button
    // starts enabled.
    const bool memoryButton = name == u"Command38" || name == u"Command39";
    QCOMPARE(b->isEnabled(), !memoryButton);
}

// Sorting both lists makes this check ignore order, which tabOrderFollowsTheRows covers; any extra
// or missing push button fails it.
void tst_CalculatorTab::everyButtonIsListed()
{
    QStringList expected;
    for (const Control &c : buttons)
        expected << QString::fromLatin1(c.name);
    QStringList found;
    for (const QPushButton *b : m_tab->findChildren<QPushButton *>())
        found << b->objectName();
    expected.sort();
    found.sort();
    QCOMPARE(found, expected);

    // The display, Text7, must stay editable and right-aligned, since several tests type into it.
    QLineEdit *field = display();
    QVERIFY(field);
    QCOMPARE(field->accessibleName(), QStringLiteral("Display"));
    QVERIFY(field->toolTip().isEmpty());
    QVERIFY(field->isEnabled());
    QVERIFY(!field->isReadOnly());
    QVERIFY(field->alignment() & Qt::AlignRight);
}

// Each row is a space-separated click sequence and the text expected afterwards. "plus, times,
// equals" expects 2 + 3 x 4 = to give 20, so operators apply in order as (2+3)*4. "clear forgets
// the operation" expects 12 + CE 3 = to give 3, not 15. In "memory clear" the recall is disabled
// after Command39, so the row checks that its click does not act.
void tst_CalculatorTab::buttonsReachTheirOperations_data()
{
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QString>("shown");

    auto row = [](const char *tag, const char *clicks, const char *shown) {
        QTest::newRow(tag) << QString::fromLatin1(clicks) << QString::fromLatin1(shown);
    };
    row("digits",
        "Command17 Command18 Command19 Command14 Command15 Command16 Command11 Command12 "
        "Command13 Command10",
        "7894561230");
    row("plus, times, equals", "Command12 Command23 Command13 Command25 Command14 Command27", "20");
    row("minus", "Command19 Command24 Command14 Command27", "5");
    row("divide", "Command18 Command26 Command12 Command27", "4");
    row("power", "Command12 Command34 Command13 Command27", "8");
    row("point", "Command11 Command20 Command15", "1.5");
    row("sign", "Command15 Command21", "-5");
    row("backspace", "Command11 Command12 Command22", "1");
    row("clear", "Command11 Command12 Command23 Command9", "");
    row("clear forgets the operation", "Command11 Command12 Command23 Command9 Command13 Command27",
        "3");
    row("reciprocal", "Command14 Command40", "0.25");
    row("square root", "Command19 Command30", "3");
    row("square", "Command15 Command33", "25");
    row("exponential", "Command11 Command36", "2.71828182845905");
    row("logarithm", "Command11 Command10 Command37", "2.30258509299405");
    row("percent", "Command15 Command10 Command32", "0.5");
    row("pi", "Command31", "3.141592654");
    row("memory store and recall", "Command17 Command35 Command9 Command38", "7");
    row("memory clear", "Command17 Command35 Command39 Command38", "7");
    row("division by zero", "Command17 Command26 Command10 Command27", "Error!");
}

// Both the model and the field are compared, so a field that does not mirror the model fails even
// when the model is right.
void tst_CalculatorTab::buttonsReachTheirOperations()
{
    QFETCH(QString, clicks);
    QFETCH(QString, shown);

    click(clicks);
    QCOMPARE(m_model->displayText(), shown);
    QCOMPARE(display()->text(), shown);
}

// Rows are tagged "clicks | keys". Worked cases: "2+3=+4=" gives 5 and then 9; "1.2.3" keeps only
// the first point, giving 1.23; a typed ',' or '^' is dropped ("12,5" gives 125, "3^2" gives 32);
// lowercase c empties the display, while the space, X and C in "1 X2C3" are dropped, leaving 123.
void tst_CalculatorTab::keysTypedIntoTheDisplay_data()
{
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");

    auto row = [](const char *clicks, const char *keys, const char *shown) {
        QTest::addRow("%s | %s", clicks, keys)
            << QString::fromLatin1(clicks) << QString::fromLatin1(keys)
            << QString::fromLatin1(shown);
    };
    row("", "2+3*4=", "20");
    row("", "2+3x4=", "20");
    row("", "2+3=+4=", "9");
    row("", "2++3=", "5");
    row("", "2xx3=", "0");
    row("", "6//", "Error!");
    row("", "2+.5=", "2.5");
    row("", "1.2.3", "1.23");
    row("", "12c", "");
    row("", "12,5", "125");
    row("", "3^2", "32");
    row("", "1 X2C3", "123");
    // The last three rows start from clicked state: a typed '=' completes a clicked power, 2 x^y 3
    // giving 8, and a '.' typed after a result replaces it.
    row("Command12 Command23 Command13 Command27", "+4=", "4");
    row("Command12 Command34", "3=", "8");
    row("Command12 Command23 Command13 Command27", ".", ".");
}

void tst_CalculatorTab::keysTypedIntoTheDisplay()
{
    QFETCH(QString, clicks);
    QFETCH(QString, keys);
    QFETCH(QString, shown);

    click(clicks);
    // Keys go to the field itself, so they pass through its key handling rather than the buttons.
    QTest::keyClicks(display(), keys);
    QCOMPARE(m_model->displayText(), shown);
    QCOMPARE(display()->text(), shown);
}

// After "12", Home and "3" the digit lands before the 1, giving "312"; Right moves the caret past
// the 1 and Backspace removes it, leaving "32".
void tst_CalculatorTab::typedDigitGoesInAtTheCaret()
{
    QTest::keyClicks(display(), QStringLiteral("12"));
    QTest::keyClick(display(), Qt::Key_Home);
    QTest::keyClicks(display(), QStringLiteral("3"));
    QCOMPARE(m_model->displayText(), QStringLiteral("312"));
    QTest::keyClick(display(), Qt::Key_Right);
    QTest::keyClick(display(), Qt::Key_Backspace);
    QCOMPARE(m_model->displayText(), QStringLiteral("32"));

    // After a model write the caret stands at the end.
    QTest::keyClicks(display(), QStringLiteral("+3="));
    QCOMPARE(m_model->displayText(), QStringLiteral("35"));
    QTest::keyClicks(display(), QStringLiteral("7"));
    QCOMPARE(m_model->displayText(), QStringLiteral("357"));
}

// The clipboard is set to "99" first, so any paste would show. Return and keypad Enter must not
// evaluate: "2+3" stays at 3 with + still pending.
void tst_CalculatorTab::enterAndClipboardShortcutsAreSwallowed()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("99"));
    QTest::keyClicks(display(), QStringLiteral("2+3"));
    QTest::keyClick(display(), Qt::Key_Return);
    QCOMPARE(m_model->displayText(), QStringLiteral("3"));
    QTest::keyClick(display(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(m_model->displayText(), QStringLiteral("3"));
    QCOMPARE(m_model->pendingOperator(), QStringLiteral("+"));

    // With everything selected, Ctrl+V and Ctrl+X must change neither the display nor the system
    // clipboard.
    display()->selectAll();
    QTest::keyClick(display(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(display(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(m_model->displayText(), QStringLiteral("3"));
    QCOMPARE(display()->text(), QStringLiteral("3"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("99"));
}

void tst_CalculatorTab::deleteKeyEditsDirectly()
{
    // Delete types no character, so even with the marker set it does not
    // empty the display first.
    click(QStringLiteral("Command12 Command13 Command23"));
    // Clicking 2, 3, + leaves "23" with the marker "k"; Home then Delete removes the 2, leaving
    // "3" and the marker unchanged.
    QCOMPARE(m_model->newEntryMarker(), QStringLiteral("k"));
    QTest::keyClick(display(), Qt::Key_Home);
    QTest::keyClick(display(), Qt::Key_Delete);
    QCOMPARE(m_model->displayText(), QStringLiteral("3"));
    QCOMPARE(m_model->newEntryMarker(), QStringLiteral("k"));
}

void tst_CalculatorTab::swallowedKeyEmptiesAResult()
{
    // 2 + 3 = shows 5; typing "a", a key the field swallows, then empties both the model and the
    // field.
    click(QStringLiteral("Command12 Command23 Command13 Command27"));
    QCOMPARE(display()->text(), QStringLiteral("5"));
    QTest::keyClicks(display(), QStringLiteral("a"));
    QCOMPARE(m_model->displayText(), QString());
    QCOMPARE(display()->text(), QString());

    click(QStringLiteral("Command12 Command23 Command13 Command27"));
    // Backspace on a fresh result must leave it empty as well.
    QTest::keyClick(display(), Qt::Key_Backspace);
    QCOMPARE(m_model->displayText(), QString());
}

void tst_CalculatorTab::pasteIntoDisplayKeepsLineBreaks()
{
    // The field's own paste is no typed character: it edits the display
    // directly and the commas become points.
    QGuiApplication::clipboard()->setText(QStringLiteral("3,5\r\n7,1"));
    display()->paste();
    QCOMPARE(m_model->displayText(), QStringLiteral("3.5\r\n7.1"));
    QCOMPARE(display()->text(), QStringLiteral("3.5\r\n7.1"));
    // Adding 1 gives 4.5, so the model reads 3.5 as the number from the multi-line display.
    click(QStringLiteral("Command23 Command11 Command27"));
    QCOMPARE(m_model->displayText(), QStringLiteral("4.5"));
}

void tst_CalculatorTab::displayMirrorsTheModel()
{
    // Text set on the model reaches the field with the comma turned into a point.
    m_model->setDisplay(QStringLiteral("1,5"));
    QCOMPARE(display()->text(), QStringLiteral("1.5"));

    // QLineEdit cuts text at 32767 characters by default, so this 100000-character text shows
    // whether the tab lifts that limit; typing at the end must then append to the model's copy.
    const QString longText(100000, u'7');
    m_model->setDisplay(longText);
    QCOMPARE(display()->text(), longText);
    QTest::keyClick(display(), Qt::Key_End);
    QTest::keyClicks(display(), QStringLiteral("8"));
    QCOMPARE(m_model->displayText(), longText + u'8');
}

void tst_CalculatorTab::clipboardButtons()
{
    // 5 + then the paste button reads "2,5" from the fake clipboard as 2.5, and = gives 7.5.
    m_clipboard.copyText(QStringLiteral("2,5"));
    click(QStringLiteral("Command15 Command23 Command29"));
    QCOMPARE(display()->text(), QStringLiteral("2.5"));
    click(QStringLiteral("Command27"));
    QCOMPARE(display()->text(), QStringLiteral("7.5"));

    // The copy button must clear the clipboard before writing "7.5", and it leaves the display as
    // it was.
    m_clipboard.calls.clear();
    click(QStringLiteral("Command28"));
    QCOMPARE(m_clipboard.calls,
             QStringList({QStringLiteral("clear"), QStringLiteral("write:7.5")}));
    QCOMPARE(display()->text(), QStringLiteral("7.5"));
}

void tst_CalculatorTab::memoryButtonsFollowAvailability()
{
    QPushButton *recall = button("Command38");
    QPushButton *clear = button("Command39");
    QVERIFY(!recall->isEnabled());
    QVERIFY(!clear->isEnabled());

    // Storing 0 shows a message and leaves recall disabled; storing 5 enables both buttons and
    // persists "5".
    click(QStringLiteral("Command10 Command35"));
    QCOMPARE(display()->text(), QStringLiteral("The value must be unequal 0!"));
    QVERIFY(!recall->isEnabled());

    click(QStringLiteral("Command15 Command35"));
    QVERIFY(recall->isEnabled());
    QVERIFY(clear->isEnabled());
    QCOMPARE(m_store.get(PersistedValues::calcEntries, PersistedValues::memory),
             QStringLiteral("5"));

    click(QStringLiteral("Command39"));
    QVERIFY(!recall->isEnabled());
    QVERIFY(!clear->isEnabled());
    // Clearing persists an empty text rather than removing the key, since get returns "" and not
    // nullopt.
    QCOMPARE(m_store.get(PersistedValues::calcEntries, PersistedValues::memory), QString());

    // Start-up with a stored memory.
    m_store.put(PersistedValues::calcEntries, PersistedValues::memory, QStringLiteral("2.50"));
    // Same order as cleanup: the old tab must go before the model it refers to is replaced.
    m_tab.reset();
    m_model = std::make_unique<Calculator>(m_store, m_clipboard, QLocale(QLocale::English));
    m_tab = std::make_unique<CalculatorTab>(*m_model);
    m_tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
    // Constructing the model does not enable recall; only loadMemoryState does, and recall then
    // shows the stored "2.50" unrounded.
    QVERIFY(!button("Command38")->isEnabled());
    m_model->loadMemoryState();
    QVERIFY(button("Command38")->isEnabled());
    QVERIFY(button("Command39")->isEnabled());
    QTest::mouseClick(button("Command38"), Qt::LeftButton);
    QCOMPARE(display()->text(), QStringLiteral("2.50"));
}

void tst_CalculatorTab::fonts()
{
    const QLineEdit *field = display();
    QCOMPARE(field->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(field->font().pointSize(), 12);
    // Empty keypad cells are skipped; for =, outside the keypad, only the family is checked.
    for (const auto &row : keypad) {
        for (const char *name : row) {
            if (!*name)
                continue;
            QCOMPARE(button(name)->font().family(), QStringLiteral("MS Sans Serif"));
            QCOMPARE(button(name)->font().pointSize(), 12);
        }
    }
    QCOMPARE(button("Command27")->font().family(), QStringLiteral("MS Sans Serif"));
    // The clipboard buttons keep the window's font family, small enough to fit.
    for (const char *name : {"Command29", "Command28"}) {
        QPushButton *b = button(name);
        QCOMPARE(b->font().family(), m_tab->font().family());
        // The caption's width must be less than the button's, so the text is not cut off.
        QVERIFY(b->fontMetrics().horizontalAdvance(b->text()) < b->width());
    }
}

void tst_CalculatorTab::layout()
{
    // The field spans the memory row from its first to its last button, sits above it and is one
    // line high, under two font lines.
    const QRect field = display()->geometry();
    const QRect first = button("Command35")->geometry();
    const QRect last = button("Command22")->geometry();
    QCOMPARE(field.left(), first.left());
    QCOMPARE(field.right(), last.right());
    QVERIFY(field.bottom() < first.top());
    QVERIFY(field.height() < 2 * display()->fontMetrics().height());

    // Rows 2 to 6: one size for every button, six aligned columns, rows in
    // order.
    const QSize size = first.size();
    // Column positions come from keypad[1], the first full row, since the memory row leaves column
    // 3 empty.
    int columnLeft[6];
    for (int column = 0; column < 6; ++column)
        columnLeft[column] = button(keypad[1][column])->geometry().left();
    // Starting from the field's bottom makes gapsAbove[0] the gap between the field and the memory
    // row.
    int previousBottom = field.bottom();
    QList<int> gapsAbove;
    for (const auto &row : keypad) {
        // Stays -1 until the row's first filled cell sets the top that all the other cells must
        // share.
        int top = -1;
        for (int column = 0; column < 6; ++column) {
            if (!*row[column])
                continue;
            const QRect g = button(row[column])->geometry();
            QVERIFY2(withinAPixel(g.width(), size.width()) &&
                         withinAPixel(g.height(), size.height()),
                     row[column]);
            if (top < 0)
                top = g.top();
            QCOMPARE(g.top(), top);
            QCOMPARE(g.left(), columnLeft[column]);
        }
        gapsAbove << top - previousBottom;
        // QRect's bottom is top + height - 1, so the row's bottom edge is computed the same way.
        previousBottom = top + size.height() - 1;
    }
    // Each column must start past the previous column's right edge, so neighbouring buttons never
    // touch.
    for (int column = 1; column < 6; ++column)
        QVERIFY(columnLeft[column] > columnLeft[column - 1] + size.width());
    // A wider gap above the first keypad row than above the memory row and
    // between keypad rows.
    const int rowGap =
        std::max({gapsAbove.at(0), gapsAbove.at(2), gapsAbove.at(3), gapsAbove.at(4)});
    // The margin of 2 keeps a one-pixel rounding from passing as a wider gap.
    QVERIFY(gapsAbove.at(1) > rowGap + 2);

    // The = button spans from the 0 column to the division column, and previousBottom is now the
    // last keypad row's bottom.
    const QRect equals = button("Command27")->geometry();
    QCOMPARE(equals.left(), button("Command10")->geometry().left());
    QCOMPARE(equals.right(), button("Command26")->geometry().right());
    QVERIFY(equals.top() - previousBottom > rowGap + 2);

    // Paste spans from the field's left edge to the 7 button's right edge, and copy from the 8
    // button to the field's right edge, on one line below =.
    const QRect paste = button("Command29")->geometry();
    const QRect copy = button("Command28")->geometry();
    QCOMPARE(paste.left(), field.left());
    QCOMPARE(paste.right(), button("Command17")->geometry().right());
    QCOMPARE(copy.left(), button("Command18")->geometry().left());
    QCOMPARE(copy.right(), field.right());
    QCOMPARE(paste.top(), copy.top());
    QVERIFY(paste.top() - equals.bottom() > rowGap + 2);
}

// Expects the display first, then the buttons in table order. The walk follows nextInFocusChain
// from the display, keeping widgets that accept Tab focus.
void tst_CalculatorTab::tabOrderFollowsTheRows()
{
    QStringList expected{QStringLiteral("Text7")};
    for (const Control &c : buttons)
        expected << QString::fromLatin1(c.name);
    QStringList found;
    QWidget *w = display();
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            found << w->objectName();
        w = w->nextInFocusChain();
    } while (w != display() && found.size() <= expected.size());
    QCOMPARE(found, expected);
}

QTEST_MAIN(tst_CalculatorTab)
#include "tst_CalculatorTab.moc"
