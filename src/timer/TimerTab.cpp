/*
 * Builds the timer page and ties it to TimerWatch, the three TimeFields and MessageText. Model
 * texts reach the widgets through mirror, which shows the current value at once and installs a
 * TextField observer that the destructor removes again. User edits flow back by calling set on the
 * same TextFields. The time edits send their focus, click and key events through eventFilter, so
 * the TimeField rules apply: the field is emptied on entry, tidied on exit and each typed
 * character is filtered. showFlags rereads the watch's enabled flags and mark alignment on every
 * stateChanged.
 */
#include "TimerTab.h"

#include "ExactTextEdit.h"
#include "IconButton.h"
#include "MessageText.h"
#include "TimeField.h"
#include "TimerWatch.h"
#include "Twips.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

QFont msSansSerif(double pointSize)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(pointSize);
    return font;
}

// Point sizes for the clock text and for the time fields and their marks.
constexpr double largeFont = 18;
constexpr double entryFont = 13.8;

// The characters a key press types, as an edit field would receive them:
// none for keys that type nothing (caret keys, Delete), for Tab and Esc, and
// for Alt combinations, which all keep their usual meaning.
QString typedCharacters(const QKeyEvent *event)
{
    // Shift, keypad and group switch are dropped, so only Ctrl, Alt and Meta decide below whether
    // the key types anything.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return {};
    case Qt::Key_Backspace:
        // Ctrl+Backspace yields DEL, which the time filter refuses, so it is swallowed; plain
        // Backspace passes.
        return mods.testFlag(Qt::ControlModifier) ? QString(QChar(0x7f))
                                                  : QString(QChar(TimeField::backspace));
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter becomes a carriage return, which is not a digit, so the time fields swallow it.
        return QStringLiteral("\r");
    default:
        break;
    }
    // Ctrl with a letter types a control character, so the clipboard and undo
    // shortcuts are filtered like any other character.
    if (mods == Qt::ControlModifier) {
        // Ctrl+V, for example, gives character 22, which no digit filter lets through.
        if (event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
            return QString(QChar(event->key() - Qt::Key_A + 1));
        // Other Ctrl keys type nothing and go to the edit unfiltered.
        return {};
    }
    // Ctrl+Alt is AltGr on some keyboards and types a character.
    if (mods != Qt::NoModifier && mods != (Qt::ControlModifier | Qt::AltModifier))
        return {};
    // The text may hold several characters; filterKeyPress checks each one.
    return event->text();
}

// Focus moves within the window count; the window losing or regaining the
// focus as a whole, or a popup menu, do not.
bool isFocusMove(const QEvent *event)
{
    // Only valid for focus events; eventFilter calls it for FocusIn and FocusOut only.
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

void describe(QWidget *widget, const QString &toolTip)
{
    // The same text serves as the accessible description.
    widget->setToolTip(toolTip);
    widget->setAccessibleDescription(toolTip);
}

// Buttons whose caption is long for their box drop the style's padding and
// take the largest font, up to the usual one, in which the caption fits.
void fitCaption(QPushButton *button)
{
    constexpr int margin = 6;
    constexpr double smallest = 6;
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 2px; }"));
    QFont font = button->font();
    // The loop shrinks the font in half-point steps until the caption plus margin fits the width
    // and the line fits the height. If it never fits, it stops at 6 points. A caption that already
    // fits keeps its font.
    while (font.pointSizeF() > smallest) {
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(button->text()) + margin <= button->width() &&
            metrics.height() <= button->height())
            break;
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    button->setFont(font);
}

} // namespace

TimerTab::TimerTab(TimerWatch &watch, const TimeFields &timeFields, MessageText &message,
                   QWidget *parent)
    : QWidget(parent), m_watch(watch), m_message(message)
{
    // The models must be in place before buildTimerFrame, since makeTimeEdit reads
    // m_time[index].model; index 0 is the hours.
    for (int i = 0; i < int(timeFields.size()); ++i)
        m_time[i].model = timeFields[i];

    // Every widget in the tab order list below must exist, so all three frames are built first.
    buildClockFrame();
    buildTimerFrame();
    buildMessageFrame();

    // Tab moves through the page in reading order.
    const QList<QWidget *> order = {m_watchButton, m_time[0].edit, m_time[1].edit, m_time[2].edit,
                                    m_timerButton, m_activate,     m_reset,        m_messageField,
                                    m_paste,       m_clear,        m_copy};
    // Chaining each neighbouring pair gives the whole sequence.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(&m_watch, &TimerWatch::stateChanged, this, &TimerTab::showFlags);
    // Called once so the first state is shown without waiting for a change.
    showFlags();
}

// The observers capture this page and its widgets; clearing them stops a later model change from
// reaching deleted widgets.
TimerTab::~TimerTab()
{
    // The models outlive this page.
    for (TextField *field : m_observed)
        field->setObserver({});
}

// The field is recorded for the destructor, shown at once, and from then on shown again after
// every change.
void TimerTab::mirror(TextField &field, std::function<void(const QString &)> show)
{
    m_observed.push_back(&field);
    show(field.text());
    // The observer holds the field by reference, so the field must outlive the page or be cleared
    // first.
    field.setObserver([&field, show = std::move(show)] { show(field.text()); });
}

void TimerTab::buildClockFrame()
{
    m_clockFrame = new QGroupBox(tr("Current time"), this);
    m_clockFrame->setObjectName(QStringLiteral("Frame1"));
    m_clockFrame->setAccessibleName(m_clockFrame->title());
    m_clockFrame->setGeometry(Twips::onTabPage(120, 360, 4932, 852));

    m_clock = new QLabel(m_clockFrame);
    m_clock->setObjectName(QStringLiteral("Label5"));
    m_clock->setAlignment(Qt::AlignCenter);
    m_clock->setFont(msSansSerif(largeFont));
    m_clock->setGeometry(Twips::rect(240, 240, 4476, 492));
    mirror(m_watch.clockText(), [this](const QString &text) {
        m_clock->setText(text);
        m_clock->setAccessibleName(text);
    });
}

void TimerTab::buildTimerFrame()
{
    m_timerFrame = new QGroupBox(this);
    m_timerFrame->setObjectName(QStringLiteral("Frame2"));
    m_timerFrame->setGeometry(Twips::onTabPage(120, 1200, 4932, 1332));
    // The frame's title follows the watch's caption text.
    mirror(m_watch.frameCaption(), [this](const QString &text) {
        m_timerFrame->setTitle(text);
        m_timerFrame->setAccessibleName(text);
    });

    m_watchButton =
        IconButton::make(m_timerFrame, QStringLiteral("Command48"), tr("Watch"),
                         QStringLiteral(":/icons/mode-watch.svg"), tr("Activate the Watch Mode"),
                         Twips::rect(240, 240, 612, 972));
    m_timerButton =
        IconButton::make(m_timerFrame, QStringLiteral("Command47"), tr("Timer"),
                         QStringLiteral(":/icons/mode-timer.svg"), tr("Activate the Timer Mode"),
                         Twips::rect(4080, 240, 612, 972));
    for (QToolButton *button : {m_watchButton, m_timerButton}) {
        button->setIconSize(QSize(24, 24));
        // A click takes the focus, so a time field is tidied before the click acts.
        button->setFocusPolicy(Qt::StrongFocus);
    }
    // The mode buttons only ask the watch; the enabled state comes back through showFlags.
    connect(m_watchButton, &QToolButton::clicked, &m_watch, &TimerWatch::selectWatchMode);
    connect(m_timerButton, &QToolButton::clicked, &m_watch, &TimerWatch::selectTimerMode);

    // The indices 0, 1 and 2 pick both the model and the name, so they must match the order of
    // timeFields.
    m_time[0].edit = makeTimeEdit(0, Twips::rect(1200, 240, 492, 420));
    m_time[1].edit = makeTimeEdit(1, Twips::rect(2160, 240, 492, 420));
    m_time[2].edit = makeTimeEdit(2, Twips::rect(3120, 240, 492, 420));

    m_hourMark = makeMark(QStringLiteral("Label3"), Twips::rect(1800, 240, 252, 372));
    m_minuteMark = makeMark(QStringLiteral("Label4"), Twips::rect(2760, 240, 252, 372));
    m_secondMark = makeMark(QStringLiteral("Label6"), Twips::rect(3600, 240, 252, 372));
    // showFlags realigns only the hour and minute marks, so this one stays right-aligned.
    m_secondMark->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const std::array<std::pair<TextField *, QLabel *>, 3> marks = {
        {{&m_watch.hourMark(), m_hourMark},
         {&m_watch.minuteMark(), m_minuteMark},
         {&m_watch.secondMark(), m_secondMark}}};
    for (const auto &[field, label] : marks) {
        mirror(*field, [label](const QString &text) {
            label->setText(text);
            label->setAccessibleName(text);
        });
    }

    m_activate = new QPushButton(m_timerFrame);
    m_activate->setObjectName(QStringLiteral("Command45"));
    m_activate->setFont(msSansSerif(entryFont));
    // Not auto-default, so Enter in another field does not press it.
    m_activate->setAutoDefault(false);
    m_activate->setGeometry(Twips::rect(1080, 720, 2772, 372));
    connect(m_activate, &QPushButton::clicked, &m_watch, &TimerWatch::toggleRun);
    mirror(m_watch.activateCaption(), [this](const QString &text) {
        m_activate->setText(text);
        m_activate->setAccessibleName(text);
    });

    m_reset = new QPushButton(m_timerFrame);
    m_reset->setObjectName(QStringLiteral("Command46"));
    m_reset->setAutoDefault(false);
    m_reset->setGeometry(Twips::rect(1080, 1080, 2772, 192));
    connect(m_reset, &QPushButton::clicked, &m_watch, &TimerWatch::resetToStart);
    // The button is a thin strip; both captions are as long.
    mirror(m_watch.resetCaption(), [this](const QString &text) {
        m_reset->setText(text);
        m_reset->setAccessibleName(text);
        // The fit is run again for each caption. It starts from the button's current font, so it
        // can only shrink the font further.
        fitCaption(m_reset);
    });
}

QLineEdit *TimerTab::makeTimeEdit(int index, const QRect &place)
{
    // Both tables are indexed by position: hours, minutes, seconds.
    static const char *const names[] = {"Text16", "Text17", "Text14"};
    static const char *const accessible[] = {"Hours", "Minutes", "Seconds"};
    auto *edit = new QLineEdit(m_timerFrame);
    edit->setObjectName(QLatin1String(names[index]));
    edit->setAccessibleName(tr(accessible[index]));
    edit->setFont(msSansSerif(entryFont));
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setTextMargins(0, 0, 0, 0);
    // Characters must arrive as key events so that each one passes the
    // field's filter; an input method would commit them unseen.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->setGeometry(place);
    // Routes this edit's events to eventFilter, where entryFor finds its model.
    edit->installEventFilter(this);

    TimeField *model = m_time[index].model;
    // textEdited fires only for user edits, not for setText, so text the model writes does not
    // loop back.
    connect(edit, &QLineEdit::textEdited, this,
            [model](const QString &text) { model->text().set(text); });
    mirror(model->text(), [edit](const QString &text) {
        // Skipped when the text already matches, for example after the user's own edit, so setText
        // does not reset the caret; the blocker keeps the edit's signals quiet meanwhile.
        if (edit->text() == text)
            return;
        const QSignalBlocker blocker(edit);
        edit->setText(text);
    });
    return edit;
}

QLabel *TimerTab::makeMark(const QString &name, const QRect &place)
{
    auto *label = new QLabel(m_timerFrame);
    label->setObjectName(name);
    label->setFont(msSansSerif(entryFont));
    label->setGeometry(place);
    return label;
}

void TimerTab::buildMessageFrame()
{
    m_messageFrame = new QGroupBox(tr("Message"), this);
    m_messageFrame->setObjectName(QStringLiteral("Frame3"));
    m_messageFrame->setAccessibleName(m_messageFrame->title());
    m_messageFrame->setGeometry(Twips::onTabPage(120, 2520, 4932, 2172));

    m_messageField = new ExactTextEdit(m_messageFrame);
    m_messageField->setObjectName(QStringLiteral("Text13"));
    m_messageField->setAccessibleName(tr("Message"));
    m_messageField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_messageField->setGeometry(Twips::rect(120, 240, 4692, 1332));
    TextField &text = m_message.text();
    // Each user edit of the message goes to the model, which stores it through MessageText's save
    // reaction.
    connect(m_messageField, &ExactTextEdit::exactTextEdited, this,
            [&text](const QString &edited) { text.set(edited); });
    // The field compares, and while hidden it only takes note.
    mirror(text, [this](const QString &current) { m_messageField->setExactText(current); });

    // Every message button takes its tooltip as accessible description and is left out of Enter
    // handling.
    auto makeButton = [this](const QString &name, const QString &caption, const QString &toolTip,
                             const QRect &place) {
        auto *button = new QPushButton(caption, m_messageFrame);
        button->setObjectName(name);
        button->setAccessibleName(caption);
        button->setAutoDefault(false);
        describe(button, toolTip);
        button->setGeometry(place);
        // Runs after setGeometry, because fitting reads the button's width and height.
        fitCaption(button);
        return button;
    };
    m_paste = makeButton(QStringLiteral("Command42"), tr("Get text from ClipBoard"),
                         tr("Insert the current ClipBoard Entry into the message text field"),
                         Twips::rect(120, 1680, 1932, 372));
    m_clear = makeButton(QStringLiteral("Command44"), tr("Clear"),
                         tr("Clear the message text field"), Twips::rect(2160, 1680, 612, 372));
    m_copy = makeButton(QStringLiteral("Command43"), tr("Copy text to ClipBoard"),
                        tr("Use the current message text field as a ClipBoard Entry"),
                        Twips::rect(2880, 1680, 1932, 372));
    // The buttons only call MessageText; its text comes back through the mirror.
    connect(m_paste, &QPushButton::clicked, this, [this] { m_message.pasteMessage(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { m_message.clearMessage(); });
    connect(m_copy, &QPushButton::clicked, this, [this] { m_message.copyMessage(); });
}

void TimerTab::showFlags()
{
    // Reset's enabled state follows the watch on every state change.
    m_reset->setEnabled(m_watch.resetEnabled());
    // A mode button that goes disabled while it has the focus hands it to the
    // other one; Qt would pass it on to the hours field, which empties itself
    // when it gains the focus.
    const std::pair<QToolButton *, bool> modeButtons[] = {
        {m_timerButton, m_watch.timerButtonEnabled()},
        {m_watchButton, m_watch.watchButtonEnabled()}};
    // Enabling comes first, so the second pass can hand the focus to a button that is just
    // becoming enabled; when Watch mode disables the focused Watch button, Timer is already
    // enabled and takes the focus.
    for (const auto &[button, enabled] : modeButtons) {
        if (enabled)
            button->setEnabled(true);
    }
    for (const auto &[button, enabled] : modeButtons) {
        if (enabled)
            continue;
        if (button->hasFocus()) {
            QToolButton *other = button == m_timerButton ? m_watchButton : m_timerButton;
            // If both buttons are going disabled, the focus is left for Qt to move.
            if (other->isEnabled())
                other->setFocus(Qt::OtherFocusReason);
        }
        button->setEnabled(false);
    }
    // Only the hour and minute marks switch between centred and left.
    const Qt::Alignment marks =
        (m_watch.marksCentred() ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
    m_hourMark->setAlignment(marks);
    m_minuteMark->setAlignment(marks);
}

const TimerTab::TimeEntry *TimerTab::entryFor(const QObject *watched) const
{
    // Returns null for any watched object that is not one of the three edits.
    for (const TimeEntry &entry : m_time) {
        if (entry.edit == watched)
            return &entry;
    }
    return nullptr;
}

bool TimerTab::eventFilter(QObject *watched, QEvent *event)
{
    const TimeEntry *entry = entryFor(watched);
    if (!entry)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // Focus that returns with the whole window keeps the text; moving in from another widget
        // empties it.
        if (isFocusMove(event))
            entry->model->clearOnEntry();
        break;
    case QEvent::FocusOut:
        if (isFocusMove(event))
            entry->model->normaliseOnExit();
        break;
    case QEvent::MouseButtonRelease: {
        // A click is a left press and release on the field.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A release outside the field, for example after dragging off, does not count as a click.
        if (mouse->button() == Qt::LeftButton &&
            entry->edit->rect().contains(mouse->position().toPoint()))
            entry->model->clearOnEntry();
        break;
    }
    case QEvent::KeyPress:
        // The result decides the fate of the key: true swallows it, false lets the edit handle it.
        return filterKeyPress(*entry, static_cast<QKeyEvent *>(event));
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool TimerTab::filterKeyPress(const TimeEntry &entry, QKeyEvent *event)
{
    const QString typed = typedCharacters(event);
    // Returning false lets the edit apply caret keys and Delete itself.
    if (typed.isEmpty())
        return false; // caret keys and Delete edit the field directly
    if (typed.size() == 1)
        return !entry.model->filterKey(typed.front()); // the field applies what passes
    // Several characters at once: each passes the filter on its own.
    for (const QChar c : typed) {
        if (!entry.model->filterKey(c))
            continue;
        if (c == QChar(TimeField::backspace))
            entry.edit->backspace();
        else
            entry.edit->insert(QString(c));
        entry.model->text().set(entry.edit->text());
    }
    // Every passing character has already been applied here, so the original event is swallowed.
    return true;
}
