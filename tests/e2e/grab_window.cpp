// Writes a PNG picture of one window's contents, as the X server shows it,
// to standard output.
// usage: grab_window WINDOW_ID
#include <QBuffer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    const WId id = args.size() == 2 ? args.at(1).toULongLong(&ok, 0) : 0;
    if (!ok) {
        std::fputs("usage: grab_window WINDOW_ID\n", stderr);
        return 2;
    }
    const QPixmap picture = app.primaryScreen()->grabWindow(id);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&buffer, "PNG"))
        return 1;
    std::fwrite(png.constData(), 1, size_t(png.size()), stdout);
    return 0;
}
