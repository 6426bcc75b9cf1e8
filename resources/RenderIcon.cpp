// Draws an SVG picture as PNGs of the given pixel sizes at build time, so that
// the running program shows them without loading an SVG renderer.
//
//   quillet_render_icon <picture.svg> <out-dir> <name> <size>...
// writes <out-dir>/<name>-<size>.png for each size.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 5) {
        std::fputs("usage: quillet_render_icon <picture.svg> <out-dir> <name> <size>...\n", stderr);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "quillet_render_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        const int side = QByteArray(argv[i]).toInt();
        if (side <= 0) {
            std::fprintf(stderr, "quillet_render_icon: no size: %s\n", argv[i]);
            return 2;
        }
        // As an SVG icon draws itself at a size: kept in proportion, on a
        // transparent ground.
        const QSize size = renderer.defaultSize().scaled(side, side, Qt::KeepAspectRatio);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        const QString file = out.filePath(QStringLiteral("%1-%2.png").arg(name).arg(side));
        if (!image.save(file, "png")) {
            std::fprintf(stderr, "quillet_render_icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
