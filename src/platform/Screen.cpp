/*
 * Converts the primary screen's size in pixels, or the fallback size, to twips through
 * Twips::fromPixels.
 */
#include "Screen.h"

#include "Twips.h"

#include <QGuiApplication>
#include <QScreen>

QSizeF Screen::primarySizeTwips()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize px = screen ? screen->size() : QSize(1024, 768);
    return {Twips::fromPixels(px.width()), Twips::fromPixels(px.height())};
}
