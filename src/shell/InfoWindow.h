#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The info window frmAbout: the program's name, version and credits. A fixed,
// ownerless tool window that stays out of the taskbar. It holds nothing that
// changes; "OK", the close box and Esc all ask to close it, and whoever opened
// it decides what closing means.
class InfoWindow : public QDialog
{
    Q_OBJECT

public:
    // Inside size in twips. The frame is the window manager's and comes on top.
    static constexpr int widthTwips = 5736;
    static constexpr int heightTwips = 4116;

    static QString applicationTitle() { return QStringLiteral("Quillet"); }

    explicit InfoWindow(QWidget *parent = nullptr);

signals:
    void closeRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void addRule(int left, int top, int right, int thickness, const QColor &colour);
};
