// Offers a text on the CLIPBOARD selection, optionally with extra formats,
// and keeps serving it until another program takes the clipboard.
// usage: offer_clipboard TEXT [FORMAT=VALUE ...] [--hang]
// With --hang it takes the clipboard and then stops answering, as a program
// that has frozen.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fputs("usage: offer_clipboard TEXT [FORMAT=VALUE ...]\n", stderr);
        return 2;
    }
    auto *data = new QMimeData;
    data->setText(args.at(1));
    bool hang = false;
    for (qsizetype i = 2; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--hang")) {
            hang = true;
            continue;
        }
        const auto eq = args.at(i).indexOf(u'=');
        data->setData(args.at(i).left(eq), args.at(i).mid(eq + 1).toUtf8());
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data, QClipboard::Clipboard);
    QObject::connect(clipboard, &QClipboard::dataChanged, &app, [clipboard] {
        if (!clipboard->ownsClipboard())
            QCoreApplication::quit();
    });
    std::puts("offered");
    std::fflush(stdout);
    if (hang) {
        QCoreApplication::processEvents();
        QThread::sleep(60);
        return 0;
    }
    return app.exec();
}
