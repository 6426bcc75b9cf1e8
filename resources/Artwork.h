#pragma once

#include <QIcon>
#include <QString>

// Icons drawn from their SVG at build time, at the pixel sizes the tray and
// the windows ask for. Loading them needs no SVG renderer, which keeps its
// libraries out of the start-up.
namespace Artwork {

// The icon of ":/icons/<name>.svg" as its rendered PNGs; null when the build
// renders none for it.
QIcon icon(const QString &name);

} // namespace Artwork
