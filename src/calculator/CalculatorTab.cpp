/*
 * Builds the calculator page as a six-column grid holding a display line edit and buttons, and
 * wires each button's click to one Calculator operation, with the model as connection context. The
 * model's displayChanged and memoryAvailableChanged signals are mirrored into the line edit and
 * into the MR and MC buttons. Key presses on the line edit pass through eventFilter(), which turns
 * them into characters with typedCharacters() and lets Calculator::typeCharacter() decide,
 * character by character, whether the field may apply it. User edits reach the model through
 * textEdited and setDisplay().
 */
#include "CalculatorTab.h"

#include "Calculator.h"

#include <QEvent>
#include <QFile>
#include <QFont>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStyle>
#include <limits>
#include <string>

namespace {

constexpr int columns = 6;
// Grid rows: the memory row, the keypad, "=" and the clipboard row each have
// a wider gap above them, made by a spacer row.
constexpr int displayRow = 0;
constexpr int memoryRow = 1;
constexpr int keypadRow = 3; // four rows
constexpr int equalsRow = 8;
constexpr int clipboardRow = 10;
constexpr int gapRows[] = {2, 7, 9};
constexpr int gapHeight = 6;
constexpr int minimumColumnWidth = 36;

QFont keypadFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(12);
    return font;
}

// The characters a key press types, as a Windows edit field would receive
// them; none for keys that type nothing (arrows, Home, End, Delete), for Tab
// (focus) and Esc (the window's cancel button), and for Alt combinations.
std::u32string typedCharacters(const QKeyEvent *event)
{
    // Shift, keypad and group-switch modifiers do not stop a key from typing, so they are masked
    // off before the tests below.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const int key = event->key();
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return {};
    case Qt::Key_Backspace:
        // Ctrl+Backspace types DEL (0x7f), which the calculator swallows like other non-digits.
        return mods.testFlag(Qt::ControlModifier) ? U"\x7f" : U"\b";
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Both Return keys type "\r", which the calculator swallows.
        return U"\r";
    default:
        break;
    }
    if (mods == Qt::ControlModifier) {
        // Ctrl with a letter types a control character (Ctrl+V is 22), so the
        // clipboard shortcuts reach the calculator and are swallowed there.
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return std::u32string(1, char32_t(key - Qt::Key_A + 1));
        // Other Ctrl combinations type nothing, so the filter leaves them to the line edit.
        return {};
    }
    // Ctrl+Alt is AltGr on some keyboards and types a character.
    if (mods != Qt::NoModifier && mods != (Qt::ControlModifier | Qt::AltModifier))
        return {};
    std::u32string out;
    // One key event may carry several characters; each is checked by the model on its own.
    for (char32_t c : event->text().toUcs4())
        out.push_back(c);
    return out;
}

} // namespace

CalculatorTab::CalculatorTab(Calculator &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(8, 8, 8, 8);
    m_grid->setHorizontalSpacing(4);
    m_grid->setVerticalSpacing(3);
    for (int c = 0; c < columns; ++c) {
        m_grid->setColumnStretch(c, 1);
        m_grid->setColumnMinimumWidth(c, minimumColumnWidth);
    }
    // Spacer rows are never stretched, because addButton() stretches only rows holding buttons, so
    // each gap stays 6 pixels high.
    for (int row : gapRows)
        m_grid->addItem(new QSpacerItem(0, gapHeight, QSizePolicy::Minimum, QSizePolicy::Fixed),
                        row, 0);

    m_display = new QLineEdit(this);
    m_display->setObjectName(QStringLiteral("Text7"));
    m_display->setAccessibleName(QStringLiteral("Display"));
    m_display->setFont(keypadFont());
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Lifts the line edit's default length limit, so the field can mirror any display text the
    // model holds.
    m_display->setMaxLength(std::numeric_limits<int>::max());
    // Characters must arrive as key events so that each one passes the
    // calculator's key filter; an input method would commit them unseen.
    m_display->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The display's width comes from the grid columns, not from its text.
    m_display->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_display->installEventFilter(this);
    m_grid->addWidget(m_display, displayRow, 0, 1, columns);

    // Connections use the model as context, so they end when the model is destroyed; bind takes a
    // Calculator member function.
    auto bind = [this](QPushButton *button, auto operation) {
        connect(button, &QPushButton::clicked, &m_model, operation);
    };
    auto bindDigit = [this](QPushButton *button, QChar digit) {
        connect(button, &QPushButton::clicked, &m_model,
                [this, digit] { m_model.pressDigit(digit); });
    };
    auto bindOperator = [this](QPushButton *button, const QString &op) {
        connect(button, &QPushButton::clicked, &m_model, [this, op] { m_model.pressOperator(op); });
    };
    auto describe = [](QPushButton *button, const QString &tip) {
        button->setToolTip(tip);
        button->setAccessibleDescription(tip);
    };

    // Memory row.
    QPushButton *store = addButton(QStringLiteral("Command35"), QStringLiteral("M"), memoryRow, 0);
    describe(store, QStringLiteral("Save result to memory"));
    bind(store, &Calculator::memoryStore);
    m_memoryRecall = addButton(QStringLiteral("Command38"), QStringLiteral("MR"), memoryRow, 1);
    describe(m_memoryRecall, QStringLiteral("Get result from memory"));
    bind(m_memoryRecall, &Calculator::memoryRecall);
    m_memoryClear = addButton(QStringLiteral("Command39"), QStringLiteral("MC"), memoryRow, 2);
    describe(m_memoryClear, QStringLiteral("Clear memory"));
    bind(m_memoryClear, &Calculator::memoryClear);
    QPushButton *clear = addButton(QStringLiteral("Command9"), QStringLiteral("CE"), memoryRow, 4);
    describe(clear, QStringLiteral("Clear the number field"));
    bind(clear, &Calculator::clearAll);
    // The backspace key has no caption; its icon comes from the resource when present, otherwise
    // from the style, and its accessible name comes from the tooltip.
    QPushButton *backspace = addButton(QStringLiteral("Command22"), QString(), memoryRow, 5);
    const QString backspaceArt = QStringLiteral(":/icons/backspace.svg");
    backspace->setIcon(QFile::exists(backspaceArt) ? QIcon(backspaceArt)
                                                   : style()->standardIcon(QStyle::SP_ArrowBack));
    describe(backspace, QStringLiteral("Delete the last number entered"));
    backspace->setAccessibleName(backspace->toolTip());
    bind(backspace, &Calculator::deleteLast);

    // Keypad: functions on the left, digits in the middle, operators right.
    const int r3 = keypadRow, r4 = keypadRow + 1, r5 = keypadRow + 2, r6 = keypadRow + 3;
    bind(addButton(QStringLiteral("Command40"), QStringLiteral("1/x"), r3, 0),
         &Calculator::reciprocal);
    bind(addButton(QStringLiteral("Command30"), QStringLiteral("Sqrt"), r3, 1),
         &Calculator::squareRoot);
    bindOperator(addButton(QStringLiteral("Command34"), QStringLiteral("x^y"), r4, 0),
                 QStringLiteral("^"));
    bind(addButton(QStringLiteral("Command33"), QStringLiteral("Quad"), r4, 1),
         &Calculator::square);
    bind(addButton(QStringLiteral("Command37"), QStringLiteral("ln"), r5, 0),
         &Calculator::naturalLog);
    bind(addButton(QStringLiteral("Command32"), QStringLiteral("%"), r5, 1), &Calculator::percent);
    bind(addButton(QStringLiteral("Command36"), QStringLiteral("e^x"), r6, 0),
         &Calculator::exponential);
    bind(addButton(QStringLiteral("Command31"), QStringLiteral("Pi"), r6, 1),
         &Calculator::insertPi);

    struct DigitKey
    {
        int command, row, column;
    };
    // Indexed by digit: 0 sits on the bottom keypad row, 1 to 3 above it and 7 to 9 on the top
    // row, each group in columns 2 to 4; object names run from Command10 to Command19.
    const DigitKey digits[] = {{10, r6, 2}, {11, r5, 2}, {12, r5, 3}, {13, r5, 4}, {14, r4, 2},
                               {15, r4, 3}, {16, r4, 4}, {17, r3, 2}, {18, r3, 3}, {19, r3, 4}};
    for (int d = 0; d < 10; ++d) {
        const DigitKey &k = digits[d];
        const QChar digit(u'0' + d);
        bindDigit(
            addButton(QStringLiteral("Command%1").arg(k.command), QString(digit), k.row, k.column),
            digit);
    }
    // The key is captioned "," yet enters a point, the only separator the model keeps.
    bind(addButton(QStringLiteral("Command20"), QStringLiteral(","), r6, 3),
         &Calculator::pressPoint);
    bind(addButton(QStringLiteral("Command21"), QStringLiteral("+/-"), r6, 4), &Calculator::negate);

    bindOperator(addButton(QStringLiteral("Command23"), QStringLiteral("+"), r3, 5),
                 QStringLiteral("+"));
    bindOperator(addButton(QStringLiteral("Command24"), QStringLiteral("-"), r4, 5),
                 QStringLiteral("-"));
    bindOperator(addButton(QStringLiteral("Command25"), QStringLiteral("x"), r5, 5),
                 QStringLiteral("x"));
    // The key shows the division sign and sends the model's "/" operator.
    bindOperator(addButton(QStringLiteral("Command26"), QStringLiteral("\u00F7"), r6, 5),
                 QStringLiteral("/"));

    // Equals spans columns 2 to 5.
    QPushButton *equals =
        addButton(QStringLiteral("Command27"), QStringLiteral("="), equalsRow, 2, 4);
    describe(equals, QStringLiteral("Get the result of the calculation"));
    bind(equals, &Calculator::pressEquals);

    // The clipboard row keeps the window's default font.
    QPushButton *paste = addButton(QStringLiteral("Command29"),
                                   QStringLiteral("Get number from ClipBoard"), clipboardRow, 0, 3);
    describe(paste, QStringLiteral("Insert the current ClipBoard Entry into the calculator"));
    bind(paste, &Calculator::pasteNumber);
    QPushButton *copy = addButton(QStringLiteral("Command28"),
                                  QStringLiteral("Copy result to ClipBoard"), clipboardRow, 3, 3);
    describe(copy, QStringLiteral("Use the current result as a ClipBoard Entry"));
    bind(copy, &Calculator::copyResult);
    // The captions are long for half a row: a point smaller, they fit.
    for (QPushButton *button : {paste, copy}) {
        QFont small = button->font();
        small.setPointSizeF(small.pointSizeF() - 1);
        button->setFont(small);
    }

    // Tab moves through the page in reading order, row by row.
    const char *const readingOrder[] = {
        "Command35", "Command38", "Command39", "Command9",  "Command22", "Command40", "Command30",
        "Command17", "Command18", "Command19", "Command23", "Command34", "Command33", "Command14",
        "Command15", "Command16", "Command24", "Command37", "Command32", "Command11", "Command12",
        "Command13", "Command25", "Command36", "Command31", "Command10", "Command20", "Command21",
        "Command26", "Command27", "Command29", "Command28"};
    // The chain starts at the display and follows the buttons by object name.
    QWidget *previous = m_display;
    for (const char *name : readingOrder) {
        QWidget *next = findChild<QPushButton *>(QLatin1String(name));
        setTabOrder(previous, next);
        previous = next;
    }

    connect(&m_model, &Calculator::displayChanged, this, &CalculatorTab::showDisplay);
    connect(&m_model, &Calculator::memoryAvailableChanged, this,
            &CalculatorTab::showMemoryAvailable);
    // textEdited fires for user edits only, not for the setText() in showDisplay(), so mirroring
    // the model does not write back into it.
    connect(m_display, &QLineEdit::textEdited, &m_model, &Calculator::setDisplay);
    // Brings the widgets in line with the model's state as it stands at construction.
    showDisplay(m_model.displayText());
    showMemoryAvailable(m_model.memoryAvailable());
}

QPushButton *CalculatorTab::addButton(const QString &name, const QString &caption, int row,
                                      int column, int columnSpan)
{
    auto *button = new QPushButton(caption, this);
    button->setObjectName(name);
    // The caption serves as the accessible name; for the backspace key it is empty and is set
    // later from the tooltip.
    button->setAccessibleName(caption);
    if (row != clipboardRow)
        button->setFont(keypadFont());
    // Width comes from the six equal columns alone, never from a caption.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_grid->addWidget(button, row, column, 1, columnSpan);
    // Only rows holding buttons stretch, so extra height goes to the buttons while the display and
    // gap rows keep their size.
    m_grid->setRowStretch(row, 1);
    return button;
}

bool CalculatorTab::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the display are filtered; every other event goes through the base class.
    if (watched != m_display || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const std::u32string typed = typedCharacters(static_cast<QKeyEvent *>(event));
    if (typed.empty())
        return false; // caret keys and Delete edit the field directly
    // Each character goes to the model first. typeCharacter() may already have emptied the
    // display, which showDisplay() mirrors, before the accepted character is inserted, so a digit
    // typed after a result replaces it.
    for (char32_t c : typed) {
        if (!m_model.typeCharacter(c))
            continue;
        // Accepted characters are applied with the line edit's own backspace() and insert(), which
        // act on the caret and selection as typing would.
        if (c == U'\b')
            m_display->backspace();
        else
            m_display->insert(QString::fromUcs4(&c, 1));
    }
    // Every key that types something is consumed, even when the model swallowed all its
    // characters, so the line edit never handles it itself.
    return true;
}

void CalculatorTab::showDisplay(const QString &text)
{
    // An edit the model kept unchanged echoes back equal and is skipped, so the caret stays where
    // the user typed; a comma turned into a point differs and is written.
    if (m_display->text() == text)
        return;
    // Mirroring is no user edit: the caret goes to the end of the new text.
    const QSignalBlocker blocker(m_display);
    m_display->setText(text);
}

void CalculatorTab::showMemoryAvailable(bool available)
{
    // MR and MC are usable only while the model reports a stored memory.
    m_memoryRecall->setEnabled(available);
    m_memoryClear->setEnabled(available);
}
