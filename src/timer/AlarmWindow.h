#pragma once

#include <QObject>
#include <QPoint>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <functional>

// The state of the alarm window "Quillet Timer Message". At most one exists:
// the first alarm creates it, centred on the screen by its outer size; a later
// alarm reuses it in place and replaces both lines. OK stays hidden and
// disabled for one second after the alarm (the reveal timer), so a keystroke
// meant for another window cannot dismiss it. OK, or a close by the window manager once OK is
// available, destroys it; shutdown closes it in any state.
class AlarmWindow : public QObject
{
    Q_OBJECT
public:
    // The full screen size in twips, asked for each time the window is created.
    using ScreenSize = std::function<QSizeF()>;

    // The inside size; the window manager's frame comes on top.
    static constexpr int widthTwips = 5172;
    static constexpr int heightTwips = 4224;
    static constexpr int revealDelayMs = 1000;

    explicit AlarmWindow(ScreenSize screenSize, QObject *parent = nullptr);

    bool exists() const { return m_exists; }
    const QString &messageLine() const { return m_messageLine; }
    const QString &timeLine() const { return m_timeLine; }
    bool okVisible() const { return m_okVisible; }
    bool okEnabled() const { return m_okEnabled; }
    // The window's outer top-left corner in twips, fixed at creation.
    QPoint position() const { return m_position; }
    // The outer size centring counts with: the inside size until the frame
    // is known.
    QSizeF outerSize() const { return m_outerSize; }
    bool isRevealPending() const { return m_revealTimer.isActive(); }

    // Creates the window if needed, sets both lines, switches the reveal
    // timer on and shows the window; returns at once.
    void showAlarm(const QString &messageLine, const QString &timeLine);
    // One second after the alarm: OK becomes visible and enabled.
    void revealOk();
    // The click of OK.
    void acknowledge();
    // The window manager's close: ignored while OK is hidden, then as OK.
    void requestClose();
    // Shutdown: closes the window in any state.
    void close();
    // The window manager told the frame: the outer size, in twips. The first
    // word on it after a window's creation centres that window again; a
    // window already settled stays where it is. Later windows are centred
    // with it from the start.
    void setOuterSize(const QSizeF &size);

signals:
    // The window comes into being; position() holds its place.
    void windowCreated();
    // A line or the OK button changed.
    void windowChanged();
    // An alarm was shown: the view shows the window and asks for attention.
    void alarmShown();
    // The window is gone.
    void windowClosed();
    // The window was centred again; position() holds its new place.
    void windowMoved();

private:
    QPoint centred() const;

    ScreenSize m_screenSize;
    QTimer m_revealTimer;
    bool m_exists = false;
    QString m_messageLine;
    QString m_timeLine;
    bool m_okVisible = false;
    bool m_okEnabled = false;
    QPoint m_position;
    QSizeF m_outerSize{widthTwips, heightTwips};
    bool m_settled = false;
};
