#pragma once

#include "TrayClickRule.h"

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

// The program's icon in the notification area, with the tip "Quillet". A left
// press on it shows the main window and a right press opens the tray menu
// (TrayClickRule); the wiring supplies both operations.
//
// Qt 6.4 does not notice a tray that appears after the icon was first shown,
// so when no tray is there at addTrayIcon the icon is made only once one is:
// availability is checked again at a fixed interval for a limited time.
// shownInTray() tells the main window that the icon can be reached.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    struct Handlers
    {
        std::function<void()> showFromTray;
        std::function<void()> openTrayMenu;
    };
    using Availability = std::function<bool()>;

    static constexpr std::chrono::milliseconds defaultRetryInterval{2000};
    static constexpr int defaultRetryCount = 60; // two minutes

    TrayIcon(const QIcon &icon, const QString &toolTip, Handlers handlers,
             QObject *parent = nullptr);
    ~TrayIcon() override;

    // Tests put a tray in and out of reach here.
    void setAvailabilityCheck(Availability available);
    void setRetryPolicy(std::chrono::milliseconds interval, int count);

    void addTrayIcon();
    void removeTrayIcon();
    // The tip shown over the icon, now or once the icon is made.
    void setToolTip(const QString &toolTip);
    QString toolTip() const { return m_toolTip; }

    bool isVisibleInTray() const;
    bool isWaitingForTray() const { return m_retry.isActive(); }
    QSystemTrayIcon *systemTrayIcon() const { return m_icon.get(); }

    // How Qt reports the presses: Trigger is the left press, Context the right
    // one; DoubleClick and MiddleClick are other events.
    static TrayClickRule::MouseEvent mouseEventFor(QSystemTrayIcon::ActivationReason reason);
    void onActivated(QSystemTrayIcon::ActivationReason reason);

signals:
    void shownInTray();

private:
    void showIcon();
    void retry();

    QIcon m_iconImage;
    QString m_toolTip;
    Handlers m_handlers;
    Availability m_available;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QTimer m_retry;
    int m_retryCount = defaultRetryCount;
    int m_retriesLeft = 0;
};
