#pragma once

#include <QObject>
#include <QRect>
#include <functional>

class QLabel;
class QWidget;

// The brand header of the main window and of the alarm window: two logo
// pictures (Image1, Image2) and two labels (Label2 "Orvend - Software's",
// Label1 "Quillet"). A left click on any of the four runs the given callback,
// which opens the info window.
class BrandHeader : public QObject
{
    Q_OBJECT

public:
    // Places of the four controls on their window, in twips.
    struct Placement
    {
        QRect image1, label2, label1, image2;
    };
    static Placement mainWindowPlacement();
    static Placement alarmWindowPlacement();

    BrandHeader(QWidget *window, const Placement &placement, std::function<void()> onClick);

    QLabel *image1() const { return m_image1; }
    QLabel *label2() const { return m_label2; }
    QLabel *label1() const { return m_label1; }
    QLabel *image2() const { return m_image2; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *makeImage(QWidget *window, const QString &name, const QRect &twips);
    QLabel *makeLabel(QWidget *window, const QString &name, const QString &text, const QRect &twips,
                      double pointSize, bool bold);

    std::function<void()> m_onClick;
    QLabel *m_image1 = nullptr;
    QLabel *m_label2 = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_image2 = nullptr;
};
