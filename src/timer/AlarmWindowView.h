#pragma once

#include <QWidget>
#include <functional>

class AlarmWindow;
class QLabel;
class QPushButton;

// The window frmMessage, "Quillet Timer Message": the brand header, the time
// of the alarm, the message and OK. It shows the AlarmWindow model's lines and
// its OK button as they are; OK's click and the window manager's close go to
// the model. It stays above other windows but never takes the focus when it
// appears, so typing meant for another window does not reach it.
class AlarmWindowView : public QWidget
{
    Q_OBJECT

public:
    // Builds the brand header on the window; the wiring supplies it, with the
    // click that opens the info window.
    using HeaderFactory = std::function<void(QWidget *window)>;

    AlarmWindowView(AlarmWindow &model, const HeaderFactory &makeHeader, QWidget *parent = nullptr);

    // Shows the model's lines and OK as they are now.
    void refresh();
    // The message as the label shows it: every kind of line break kept as one.
    static QString displayedMessage(const QString &messageLine);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    AlarmWindow &m_model;
    QLabel *m_timeLine = nullptr;
    QLabel *m_messageLine = nullptr;
    QPushButton *m_ok = nullptr;
};
