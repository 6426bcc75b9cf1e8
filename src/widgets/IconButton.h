#pragma once

#include <QRect>
#include <QString>

class QToolButton;
class QWidget;

namespace IconButton {

// A button with an icon above its caption, as the tabs use for "Insert" and
// "Clear"; the tooltip doubles as its accessible description.
QToolButton *make(QWidget *parent, const QString &name, const QString &caption,
                  const QString &iconPath, const QString &toolTip, const QRect &place);

} // namespace IconButton
