#include "Artwork.h"

#include <QDir>
#include <QImageReader>
#include <QPixmap>

QIcon Artwork::icon(const QString &name)
{
    QIcon icon;
    const QDir rendered(QStringLiteral(":/icons/rendered"));
    const QString prefix = name + u'-';
    for (const QString &file :
         rendered.entryList({prefix + QStringLiteral("*.png")}, QDir::Files)) {
        // "<name>-<size>.png": "tab-16.png" is no size of "tab".
        bool isSize = false;
        file.mid(prefix.size()).chopped(4).toInt(&isSize);
        if (!isSize)
            continue;
        // Told the format and not to guess, the reader takes Qt's own PNG
        // decoder; guessing would load every image plugin to ask it first.
        QImageReader reader(rendered.filePath(file), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
