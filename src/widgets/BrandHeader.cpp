/*
 * Builds four brand controls on a given window and turns a left click on any of them into one
 * callback. The constructor creates two picture labels and two text labels through makeImage and
 * makeLabel. Each label is placed from a Placement given in twips and has this object installed as
 * its event filter. eventFilter then sees every event of the four controls and runs the stored
 * callback on a qualifying left-button release. The object is a child of the window, so it is
 * deleted along with it.
 */
#include "BrandHeader.h"

#include "Twips.h"

#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

namespace {

QString logoToolTip()
{
    return QStringLiteral("Click here if you want to know more about Orvend-Software...");
}
QString titleToolTip()
{
    return QStringLiteral("Click here if you want to know more about Quillet...");
}

// Converts the rectangle field by field. Geometry stays in twips everywhere else, and only this
// point turns it into widget coordinates.
QRect pixels(const QRect &twips)
{
    return Twips::rect(twips.x(), twips.y(), twips.width(), twips.height());
}

} // namespace

BrandHeader::Placement BrandHeader::mainWindowPlacement()
{
    return {QRect(180, 120, 1092, 612), QRect(1320, 0, 2772, 252), QRect(1320, 120, 2772, 852),
            QRect(4140, 120, 1092, 612)};
}

// The alarm window's layout moves every control left: image1 sits at 120 instead of 180 twips, and
// the labels at 1200 instead of 1320. Label1's box is also 732 twips tall instead of 852.
BrandHeader::Placement BrandHeader::alarmWindowPlacement()
{
    return {QRect(120, 120, 1092, 612), QRect(1200, 0, 2772, 252), QRect(1200, 120, 2772, 732),
            QRect(3960, 120, 1092, 612)};
}

BrandHeader::BrandHeader(QWidget *window, const Placement &placement, std::function<void()> onClick)
    : QObject(window), m_onClick(std::move(onClick))
{
    setObjectName(QStringLiteral("BrandHeader"));
    m_image1 = makeImage(window, QStringLiteral("Image1"), placement.image1);
    // Siblings created later stack above earlier ones. Label1's box overlaps Label2's from 120
    // twips down, so creating Label1 after Label2 draws it on top.
    m_label2 = makeLabel(window, QStringLiteral("Label2"), QStringLiteral("Orvend - Software's"),
                         placement.label2, 10.2, false);
    m_label1 = makeLabel(window, QStringLiteral("Label1"), QStringLiteral("Quillet"),
                         placement.label1, 28.2, true);
    m_image2 = makeImage(window, QStringLiteral("Image2"), placement.image2);
}

QLabel *BrandHeader::makeImage(QWidget *window, const QString &name, const QRect &twips)
{
    auto *image = new QLabel(window);
    image->setObjectName(name);
    image->setGeometry(pixels(twips));
    image->setToolTip(logoToolTip());
    image->setAccessibleName(QStringLiteral("Orvend-Software logo"));
    image->setAccessibleDescription(logoToolTip());

    // The vector drawing is rendered at the box's size, stretched to fill it.
    const qreal ratio = window->devicePixelRatioF();
    QImageReader reader(QStringLiteral(":/icons/logo.svg"));
    // The reader renders at device-pixel size: a 100x50 box at ratio 2 is read as 200x100 pixels.
    // Tagging the pixmap with the same ratio makes it paint at the box's logical size.
    reader.setScaledSize(image->size() * ratio);
    QPixmap logo = QPixmap::fromImage(reader.read());
    // If the resource cannot be read, the label shows nothing but keeps its tooltip and filter, so
    // it still takes clicks.
    if (!logo.isNull()) {
        logo.setDevicePixelRatio(ratio);
        image->setPixmap(logo);
        image->setScaledContents(true);
    }
    image->installEventFilter(this);
    return image;
}

QLabel *BrandHeader::makeLabel(QWidget *window, const QString &name, const QString &text,
                               const QRect &twips, double pointSize, bool bold)
{
    auto *label = new QLabel(text, window);
    label->setObjectName(name);
    label->setGeometry(pixels(twips));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setToolTip(titleToolTip());
    label->setAccessibleName(text);
    label->setAccessibleDescription(titleToolTip());
    label->installEventFilter(this);
    return label;
}

bool BrandHeader::eventFilter(QObject *watched, QEvent *event)
{
    // A click is a left press and release on the same control: the release
    // reaches the control that took the press, and counts when the pointer is
    // still over it.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        auto *widget = static_cast<QWidget *>(watched);
        // Only the release is checked, and the press goes on to QLabel untouched. The position is
        // in the control's own coordinates, so a release dragged off the control is no click.
        // Without a callback, the event falls through.
        if (mouse->button() == Qt::LeftButton &&
            widget->rect().contains(mouse->position().toPoint()) && m_onClick) {
            m_onClick();
            // Returning true consumes the release.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
