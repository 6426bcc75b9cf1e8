#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <vector>

class ExactTextEdit;
class MessageText;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TextField;
class TimeField;
class TimerWatch;

// The page of the tab "Quiltick": the clock (Frame1), the timer and watch
// controls (Frame2) and the alarm message (Frame3). Every user event goes to
// one operation of TimerWatch, a TimeField or MessageText; the page mirrors
// their texts and flags and keeps no state of its own.
class TimerTab : public QWidget
{
    Q_OBJECT

public:
    // The hours, minutes and seconds fields, in this order.
    using TimeFields = std::array<TimeField *, 3>;

    TimerTab(TimerWatch &watch, const TimeFields &timeFields, MessageText &message,
             QWidget *parent = nullptr);
    ~TimerTab() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TimeEntry
    {
        TimeField *model = nullptr;
        QLineEdit *edit = nullptr;
    };

    void buildClockFrame();
    void buildTimerFrame();
    void buildMessageFrame();
    QLineEdit *makeTimeEdit(int index, const QRect &place);
    QLabel *makeMark(const QString &name, const QRect &place);
    // Runs show now and after every change of the field.
    void mirror(TextField &field, std::function<void(const QString &)> show);
    void showFlags();
    const TimeEntry *entryFor(const QObject *watched) const;
    bool filterKeyPress(const TimeEntry &entry, QKeyEvent *event);

    TimerWatch &m_watch;
    MessageText &m_message;
    std::array<TimeEntry, 3> m_time;
    std::vector<TextField *> m_observed;

    QGroupBox *m_clockFrame = nullptr;
    QLabel *m_clock = nullptr;
    QGroupBox *m_timerFrame = nullptr;
    QToolButton *m_watchButton = nullptr;
    QToolButton *m_timerButton = nullptr;
    QLabel *m_hourMark = nullptr;
    QLabel *m_minuteMark = nullptr;
    QLabel *m_secondMark = nullptr;
    QPushButton *m_activate = nullptr;
    QPushButton *m_reset = nullptr;
    QGroupBox *m_messageFrame = nullptr;
    ExactTextEdit *m_messageField = nullptr;
    QPushButton *m_paste = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_copy = nullptr;
};
