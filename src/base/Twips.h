#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <cmath>

// Window places and sizes are kept in twips, 15 to a logical pixel.
namespace Twips {

inline constexpr int perPixel = 15;

constexpr int toPixels(double twips)
{
    return static_cast<int>(twips / perPixel + (twips >= 0 ? 0.5 : -0.5));
}
constexpr double fromPixels(int px)
{
    return double(px) * perPixel;
}
inline QRect rect(int left, int top, int width, int height)
{
    return {toPixels(left), toPixels(top), toPixels(width), toPixels(height)};
}

// One axis of a centred window: the difference is rounded to whole twips
// (an exact half to the even neighbour), then halved toward zero.
inline long long centredEdge(double screenExtent, double windowExtent)
{
    const auto diff = static_cast<long long>(std::nearbyint(screenExtent - windowExtent));
    return diff / 2;
}

} // namespace Twips

namespace Twips {

// Tab pages are laid out in the tab control's own coordinates. A page starts
// inside the control's frame, which takes this much on the left, and below
// the row of tabs, which takes this much of the top.
inline constexpr int tabPageLeft = 30;
inline constexpr int tabRow = 330;
inline QRect onTabPage(int left, int top, int width, int height)
{
    return rect(left - tabPageLeft, top - tabRow, width, height);
}

} // namespace Twips
