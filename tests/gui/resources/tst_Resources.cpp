#include "Artwork.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

namespace {

// Each picture and the width/height ratio its place in the windows expects; the
// logo is stretched into a 1092 x 612 twip box, so any other ratio distorts it.
struct Artwork
{
    const char *name;
    double aspect;
};

constexpr Artwork artwork[] = {
    {"quillet", 1.0},     {"logo", 1092.0 / 612.0}, {"insert", 1.0},         {"clear", 1.0},
    {"tab-history", 1.0}, {"tab-notes", 1.0},       {"tab-calculator", 1.0}, {"tab-timer", 1.0},
    {"minimize", 1.0},    {"backspace", 1.0},       {"mode-timer", 1.0},     {"mode-watch", 1.0},
};

QString resourcePath(const QString &name)
{
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

// A picture drawn mostly outside its view box, or blank, still parses; the share of
// painted pixels at tray size tells it apart from a real icon.
qsizetype paintedPixels(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    qsizetype count = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) > 0)
                ++count;
    return count;
}

void addArtworkRows()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("aspect");
    for (const Artwork &a : artwork)
        QTest::newRow(a.name) << QString::fromLatin1(a.name) << a.aspect;
}

} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void everyDrawnPictureIsCompiledIn();
    void rendersAtTraySize_data() { addArtworkRows(); }
    void rendersAtTraySize();
    void loadsThroughQIcon_data() { addArtworkRows(); }
    void loadsThroughQIcon();
    void renderedIconLooksLikeItsPicture_data();
    void renderedIconLooksLikeItsPicture();
    void renderedIconHasTheSizesAsked_data();
    void renderedIconHasTheSizesAsked();
};

void TestResources::everyDrawnPictureIsCompiledIn()
{
    const QStringList filter{QStringLiteral("*.svg")};
    const QStringList drawn =
        QDir(QStringLiteral(QUILLET_ICON_SOURCE_DIR)).entryList(filter, QDir::Files);
    const QStringList compiled = QDir(QStringLiteral(":/icons")).entryList(filter, QDir::Files);
    QVERIFY(!drawn.isEmpty());
    QCOMPARE(compiled, drawn);
    QCOMPARE(compiled.size(), qsizetype(std::size(artwork)));
}

void TestResources::rendersAtTraySize()
{
    QFETCH(QString, name);
    QFETCH(double, aspect);
    const QString path = resourcePath(name);
    QVERIFY2(QFile::exists(path), qPrintable(path));

    QSvgRenderer renderer(path);
    QVERIFY(renderer.isValid());
    const QSizeF box = renderer.viewBoxF().size();
    QVERIFY(!box.isEmpty());
    QVERIFY2(qAbs(box.width() / box.height() - aspect) < 0.02 * aspect,
             qPrintable(QStringLiteral("view box %1 x %2").arg(box.width()).arg(box.height())));
    // One drawing unit is one pixel at the natural size, which keeps the edges on whole pixels.
    QCOMPARE(QSizeF(renderer.defaultSize()), box);

    const QSize size = renderer.defaultSize().scaled(16, 16, Qt::KeepAspectRatio);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    const qsizetype area = qsizetype(size.width()) * size.height();
    QVERIFY2(
        paintedPixels(image) * 8 >= area,
        qPrintable(QStringLiteral("%1 of %2 pixels painted").arg(paintedPixels(image)).arg(area)));
}

void TestResources::loadsThroughQIcon()
{
    QFETCH(QString, name);
    QFETCH(double, aspect);
    const QIcon icon(resourcePath(name));
    QVERIFY(!icon.isNull());
    const QPixmap pixmap = icon.pixmap(QSize(16, 16));
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.width(), 16);
    QVERIFY(qAbs(pixmap.width() - aspect * pixmap.height()) <= 1.0);
    const QImage image = pixmap.toImage();
    QVERIFY(paintedPixels(image) * 8 >= qsizetype(image.width()) * image.height());
}

// The icons shown before any window are PNGs drawn at build time; at each
// size they are what the SVG icon draws, pixel for pixel.
void TestResources::renderedIconLooksLikeItsPicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("side");
    for (const int side : {16, 22, 24, 32, 48, 64, 128})
        QTest::addRow("quillet %d", side) << QStringLiteral("quillet") << side;
    for (const int side : {16, 32})
        QTest::addRow("minimize %d", side) << QStringLiteral("minimize") << side;
}

void TestResources::renderedIconLooksLikeItsPicture()
{
    QFETCH(QString, name);
    QFETCH(int, side);
    const QIcon rendered = Artwork::icon(name);
    QVERIFY(!rendered.isNull());
    const QImage png =
        rendered.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage svg = QIcon(resourcePath(name))
                           .pixmap(QSize(side, side))
                           .toImage()
                           .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(png.size(), QSize(side, side));
    QCOMPARE(png, svg);
}

// Window managers take a scalable window icon at 16, 32, 64 and 128 pixels;
// trays ask for 16 to 24, the status notifier for 16 to 64.
void TestResources::renderedIconHasTheSizesAsked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("sides");
    QTest::newRow("quillet") << QStringLiteral("quillet")
                             << QList<int>{16, 22, 24, 32, 48, 64, 128};
    QTest::newRow("minimize") << QStringLiteral("minimize") << QList<int>{16, 32};
    QTest::newRow("no such picture") << QStringLiteral("quill") << QList<int>{};
}

void TestResources::renderedIconHasTheSizesAsked()
{
    QFETCH(QString, name);
    QFETCH(QList<int>, sides);
    QList<int> available;
    for (const QSize &size : Artwork::icon(name).availableSizes()) {
        QCOMPARE(size.width(), size.height());
        available.append(size.width());
    }
    std::sort(available.begin(), available.end());
    QCOMPARE(available, sides);
}

QTEST_MAIN(TestResources)
#include "tst_Resources.moc"
