#pragma once

#include "AlarmWindowView.h"
#include "X11FrameExtents.h"

#include <QObject>
#include <QPointer>

class AlarmWindow;

// Keeps an AlarmWindowView exactly while the AlarmWindow model has a window:
// builds it at the model's place when the window comes into being, tells the
// model the window's outer size once the window manager has announced the
// frame, refreshes it on every change, shows it on every alarm (restored if
// it was minimised after all) and lets it go when the window is closed.
class AlarmWindowPresenter : public QObject
{
    Q_OBJECT

public:
    AlarmWindowPresenter(AlarmWindow &model, AlarmWindowView::HeaderFactory makeHeader,
                         QObject *parent = nullptr);
    ~AlarmWindowPresenter() override;

    AlarmWindowView *view() const { return m_view; }

private:
    void create();
    void show();
    void release();
    void reportFrame();

    AlarmWindow &m_model;
    AlarmWindowView::HeaderFactory m_makeHeader;
    QPointer<AlarmWindowView> m_view;
    X11FrameExtents m_frame;
};
