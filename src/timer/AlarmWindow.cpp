/*
 * Keeps the alarm window's state without drawing it. showAlarm creates the window once, centred
 * and with OK hidden, fills both lines and starts the single-shot reveal timer; the timer's
 * timeout makes OK available. acknowledge and requestClose close the window only once OK is
 * available, while close clears everything in any state. setOuterSize centres a new window again
 * on the first frame size it hears of, then marks the window settled.
 */
#include "AlarmWindow.h"

#include "Twips.h"

AlarmWindow::AlarmWindow(ScreenSize screenSize, QObject *parent)
    : QObject(parent), m_screenSize(std::move(screenSize))
{
    m_revealTimer.setSingleShot(true);
    m_revealTimer.setInterval(revealDelayMs);
    connect(&m_revealTimer, &QTimer::timeout, this, &AlarmWindow::revealOk);
}

void AlarmWindow::showAlarm(const QString &messageLine, const QString &timeLine)
{
    if (!m_exists) {
        m_exists = true;
        m_okVisible = false;
        m_okEnabled = false;
        m_revealTimer.stop();
        // The window is centred by the last known outer size, which starts as the inside size.
        // Clearing m_settled lets the next setOuterSize centre it again.
        m_position = centred();
        m_settled = false;
        emit windowCreated();
    }
    m_messageLine = messageLine;
    m_timeLine = timeLine;
    // A second alarm within the first second keeps the first one's reveal time.
    if (!m_revealTimer.isActive())
        m_revealTimer.start();
    // Both signals come with every alarm, a repeat on the existing window included.
    emit windowChanged();
    emit alarmShown();
}

void AlarmWindow::setOuterSize(const QSizeF &size)
{
    m_outerSize = size;
    // The size is always stored, so later windows are centred with it from the start.
    if (!m_exists || m_settled)
        return;
    m_settled = true;
    const QPoint place = centred();
    if (place == m_position)
        return;
    m_position = place;
    emit windowMoved();
}

QPoint AlarmWindow::centred() const
{
    // Without a screen-size function, an empty screen size is used.
    const QSizeF screen = m_screenSize ? m_screenSize() : QSizeF();
    return {int(Twips::centredEdge(screen.width(), m_outerSize.width())),
            int(Twips::centredEdge(screen.height(), m_outerSize.height()))};
}

void AlarmWindow::revealOk()
{
    m_revealTimer.stop();
    // OK that is already available emits no second windowChanged.
    if (!m_exists || (m_okVisible && m_okEnabled))
        return;
    m_okVisible = true;
    m_okEnabled = true;
    emit windowChanged();
}

void AlarmWindow::acknowledge()
{
    // Only an available OK can be clicked.
    if (!m_exists || !m_okVisible || !m_okEnabled)
        return;
    m_okVisible = false;
    m_okEnabled = false;
    close();
}

void AlarmWindow::requestClose()
{
    acknowledge();
}

void AlarmWindow::close()
{
    if (!m_exists)
        return;
    m_revealTimer.stop();
    m_exists = false;
    m_messageLine.clear();
    m_timeLine.clear();
    m_okVisible = false;
    m_okEnabled = false;
    m_position = {};
    emit windowClosed();
}
