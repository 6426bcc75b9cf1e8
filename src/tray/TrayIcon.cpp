/*
 * Shows the tray icon at once when a tray is available, or else polls the availability check on a
 * repeating timer until it succeeds or the retries run out, and makes the icon only then. The icon
 * is rebuilt from the stored image and tip each time it is made, so a tip set before then is not
 * lost. Activations pass through mouseEventFor and TrayClickRule to the supplied handlers.
 */
#include "TrayIcon.h"

// The check starts as Qt's own tray availability test; setAvailabilityCheck can replace it.
TrayIcon::TrayIcon(const QIcon &icon, const QString &toolTip, Handlers handlers, QObject *parent)
    : QObject(parent), m_iconImage(icon), m_toolTip(toolTip), m_handlers(std::move(handlers)),
      m_available(&QSystemTrayIcon::isSystemTrayAvailable)
{
    m_retry.setInterval(defaultRetryInterval);
    connect(&m_retry, &QTimer::timeout, this, &TrayIcon::retry);
}

TrayIcon::~TrayIcon()
{
    removeTrayIcon();
}

void TrayIcon::setAvailabilityCheck(Availability available)
{
    m_available = std::move(available);
}

void TrayIcon::setRetryPolicy(std::chrono::milliseconds interval, int count)
{
    m_retry.setInterval(interval);
    m_retryCount = count;
}

void TrayIcon::addTrayIcon()
{
    // An icon that already exists is kept, so repeated calls make only one.
    if (m_icon)
        return;
    if (m_available()) {
        showIcon();
        return;
    }
    // Each wait restarts the count; with a count of zero or less no retry is made and the icon
    // stays unmade until the next call.
    m_retriesLeft = m_retryCount;
    if (m_retriesLeft > 0)
        m_retry.start();
}

void TrayIcon::retry()
{
    // Counting down before the check makes the count the number of checks: with 60 retries at 2000
    // ms, the sixtieth timeout, 120 s after the start, is the last.
    --m_retriesLeft;
    if (m_available()) {
        m_retry.stop();
        showIcon();
    } else if (m_retriesLeft <= 0) {
        m_retry.stop();
    }
}

void TrayIcon::showIcon()
{
    // A fresh QSystemTrayIcon looks for the tray when it is shown; one shown
    // while there was none would never be docked.
    m_icon = std::make_unique<QSystemTrayIcon>(m_iconImage);
    m_icon->setToolTip(m_toolTip);
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
    m_icon->show();
    emit shownInTray();
}

void TrayIcon::setToolTip(const QString &toolTip)
{
    if (toolTip == m_toolTip)
        return;
    m_toolTip = toolTip;
    if (m_icon)
        m_icon->setToolTip(m_toolTip);
}

void TrayIcon::removeTrayIcon()
{
    // Stopping the timer first also ends a pending wait, so a tray that appears later brings no
    // icon back.
    m_retry.stop();
    if (!m_icon)
        return;
    m_icon->hide();
    m_icon.reset();
}

bool TrayIcon::isVisibleInTray() const
{
    // False before the icon is made as well as after removal.
    return m_icon && m_icon->isVisible();
}

TrayClickRule::MouseEvent TrayIcon::mouseEventFor(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return TrayClickRule::MouseEvent::LeftPress;
    case QSystemTrayIcon::Context:
        return TrayClickRule::MouseEvent::RightPress;
    case QSystemTrayIcon::DoubleClick:
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
    return TrayClickRule::MouseEvent::Other;
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    // An empty handler makes its action do nothing.
    switch (TrayClickRule::actionFor(mouseEventFor(reason))) {
    case TrayClickRule::Action::ShowFromTray:
        if (m_handlers.showFromTray)
            m_handlers.showFromTray();
        break;
    case TrayClickRule::Action::OpenTrayMenu:
        if (m_handlers.openTrayMenu)
            m_handlers.openTrayMenu();
        break;
    case TrayClickRule::Action::Nothing:
        break;
    }
}
