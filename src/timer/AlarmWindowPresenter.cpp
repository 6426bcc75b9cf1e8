#include "AlarmWindowPresenter.h"

#include "AlarmWindow.h"
#include "Twips.h"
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
}

void AlarmWindowPresenter::show()
{
    if (!m_view)
        create();
    m_view->refresh();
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
