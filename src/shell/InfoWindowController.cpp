#include "InfoWindowController.h"

#include "InfoWindow.h"
#include "Twips.h"

InfoWindowController::InfoWindowController(ScreenSize screenSize, QObject *parent)
    : QObject(parent), m_screenSize(std::move(screenSize))
{
}

InfoWindowController::~InfoWindowController()
{
    closeInfoWindow();
}

QPoint InfoWindowController::centredPosition(const QSizeF &screen, const QSizeF &window)
{
    return {int(Twips::centredEdge(screen.width(), window.width())),
            int(Twips::centredEdge(screen.height(), window.height()))};
}

void InfoWindowController::openInfoWindow()
{
    if (!m_window) {
        auto *window = new InfoWindow;
        m_window = window;
        m_position = centredPosition(m_screenSize(),
                                     QSizeF(InfoWindow::widthTwips, InfoWindow::heightTwips));
        window->move(Twips::toPixels(m_position.x()), Twips::toPixels(m_position.y()));
        // The request comes from inside the window's own event handling ("OK",
        // the close box); the window is destroyed once that has returned.
        connect(
            window, &InfoWindow::closeRequested, this,
            [this, window] {
                if (m_window == window)
                    closeInfoWindow();
            },
            Qt::QueuedConnection);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void InfoWindowController::closeInfoWindow()
{
    if (!m_window)
        return;
    InfoWindow *window = m_window;
    m_window = nullptr;
    m_position = {};
    delete window;
}
