/*
 * Creates a tool button in one call, with its name, caption, a 20x20 icon above the caption,
 * tooltip, accessible texts and geometry in parent coordinates. The parent takes ownership.
 */
#include "IconButton.h"

#include <QIcon>
#include <QToolButton>

namespace IconButton {

QToolButton *make(QWidget *parent, const QString &name, const QString &caption,
                  const QString &iconPath, const QString &toolTip, const QRect &place)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setIcon(QIcon(iconPath));
    button->setIconSize(QSize(20, 20));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setToolTip(toolTip);
    button->setAccessibleName(caption);
    button->setAccessibleDescription(toolTip);
    button->setGeometry(place);
    return button;
}

} // namespace IconButton
