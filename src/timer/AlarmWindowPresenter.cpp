#include "AlarmWindowPresenter.h"

#include "AlarmWindow.h"
#include "Twips.h"
#include "WindowPlacement.h"
#include "X11WindowHints.h"

#include <QApplication>

AlarmWindowPresenter::AlarmWindowPresenter(AlarmWindow &model,
                                           AlarmWindowView::HeaderFactory makeHeader,
                                           QObject *parent)
    : QObject(parent), m_model(model), m_makeHeader(std::move(makeHeader))
{
    connect(&m_model, &AlarmWindow::windowCreated, this, &AlarmWindowPresenter::create);
    connect(&m_model, &AlarmWindow::windowChanged, this, [this] {
        if (m_view)
            m_view->refresh();
    });
    connect(&m_model, &AlarmWindow::alarmShown, this, &AlarmWindowPresenter::show);
    connect(&m_model, &AlarmWindow::windowClosed, this, &AlarmWindowPresenter::release);
    connect(&m_model, &AlarmWindow::windowMoved, this, [this] {
        if (m_view)
            WindowPlacement::moveFrameTo(m_view, QPoint(Twips::toPixels(m_model.position().x()),
                                                        Twips::toPixels(m_model.position().y())));
    });
    connect(&m_frame, &X11FrameExtents::changed, this, &AlarmWindowPresenter::reportFrame);
    if (m_model.exists()) {
        create();
        show();
    }
}

AlarmWindowPresenter::~AlarmWindowPresenter()
{
    delete m_view;
}

void AlarmWindowPresenter::create()
{
    release();
    m_view = new AlarmWindowView(m_model, m_makeHeader);
    const QPoint place = m_model.position();
    m_view->move(Twips::toPixels(place.x()), Twips::toPixels(place.y()));
    // The frame decides the outer size: asked for before the first showing,
    // with a short wait, so that the window appears where it belongs.
    const WId id = m_view->winId();
    X11WindowHints::requestTitleOnlyFrame(id);
    m_frame.watch(id);
    using namespace std::chrono_literals;
    m_frame.waitForAnswer(100ms);
    reportFrame();
}

void AlarmWindowPresenter::reportFrame()
{
    if (!m_view)
        return;
    // The first word on the frame settles the window's place: on X11 it is
    // the window manager's; elsewhere what Qt knows counts.
    if (!m_frame.margins() && m_frame.isAvailable())
        return;
    const QSize px = WindowPlacement::outerSize(m_view, m_frame.margins());
    m_model.setOuterSize(QSizeF(Twips::fromPixels(px.width()), Twips::fromPixels(px.height())));
}

void AlarmWindowPresenter::show()
{
    if (!m_view)
        create();
    m_view->refresh();
    if (m_view->isMinimized()) {
        // Minimised anyway: shown anew rather than restored, since a window
        // manager may hand the keyboard to a restored window.
        m_view->hide();
        m_view->setWindowState(m_view->windowState() & ~Qt::WindowMinimized);
    }
    if (!m_view->isVisible()) {
        X11WindowHints::requestTitleOnlyFrame(m_view->winId());
        m_view->show();
    } else {
        m_view->raise();
    }
    QApplication::alert(m_view);
}

void AlarmWindowPresenter::release()
{
    if (!m_view)
        return;
    // The close may come from the window's own OK click or close event: it
    // disappears now and is deleted once that has returned.
    AlarmWindowView *view = m_view;
    m_view = nullptr;
    view->hide();
    view->deleteLater();
}
