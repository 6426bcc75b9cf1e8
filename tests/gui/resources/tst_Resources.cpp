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

QTEST_MAIN(TestResources)
#include "tst_Resources.moc"
