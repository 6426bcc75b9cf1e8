#pragma once

#include <QSizeF>

namespace Screen {

// The primary screen's full size in twips; 1024 × 768 pixels when the platform
// reports no screen, so that centring still lands on something visible.
QSizeF primarySizeTwips();

} // namespace Screen
