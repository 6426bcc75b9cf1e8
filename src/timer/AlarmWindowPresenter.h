#pragma once

#include "AlarmWindowView.h"

#include <QObject>
#include <QPointer>

class AlarmWindow;

// Keeps an AlarmWindowView exactly while the AlarmWindow model has a window:
// builds it at the model's place when the window comes into being, refreshes
// it on every change, shows it on every alarm and lets it go when the window
// is closed.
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

    AlarmWindow &m_model;
    AlarmWindowView::HeaderFactory m_makeHeader;
    QPointer<AlarmWindowView> m_view;
};
