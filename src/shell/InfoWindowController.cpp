#include "InfoWindowController.h"

#include "InfoWindow.h"
#include "Twips.h"
#include "WindowPlacement.h"
#include "X11WindowHints.h"

InfoWindowController::InfoWindowController(ScreenSize screenSize, QObject *parent)
    : QObject(parent), m_screenSize(std::move(screenSize))
{
    // The frame may come after the window shows: it is centred again for it.
    // Nobody can move this window, so it still stands where it was put.
    connect(&m_frame, &X11FrameExtents::changed, this, [this] {
        if (m_window)
            place();
    });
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
        const WId id = window->winId();
        X11WindowHints::requestDialogFrame(id);
        X11WindowHints::setSkipTaskbar(id, true);
        m_frame.watch(id);
        using namespace std::chrono_literals;
        m_frame.waitForAnswer(100ms);
        place();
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
    // A window the window manager minimised anyway comes back as it was.
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

QSizeF InfoWindowController::outerSizeTwips() const
{
    if (!m_window)
        return {};
    const QSize px = WindowPlacement::outerSize(m_window, m_frame.margins());
    return {Twips::fromPixels(px.width()), Twips::fromPixels(px.height())};
}

void InfoWindowController::place()
{
    m_position = centredPosition(m_screenSize(), outerSizeTwips());
    WindowPlacement::moveFrameTo(
        m_window, QPoint(Twips::toPixels(m_position.x()), Twips::toPixels(m_position.y())));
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
