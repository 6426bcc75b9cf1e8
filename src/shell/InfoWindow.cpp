/*
 * Builds the fixed-size, non-modal info dialog from absolute twip positions: an icon, a title, a
 * version line, credits, etched rules, an OK button and a selectable address label. OK, the close
 * box and Escape through reject() all emit closeRequested, so the code that listens decides what
 * closing does.
 */
#include "InfoWindow.h"

#include "Artwork.h"
#include "Twips.h"
#include "Version.h"

#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QPushButton>

namespace {

// The label's accessible name is its visible text, and its twip rectangle is converted with
// Twips::rect.
QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, const QRect &twips,
                  Qt::Alignment alignment)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAccessibleName(text);
    label->setAlignment(alignment);
    label->setGeometry(Twips::rect(twips.x(), twips.y(), twips.width(), twips.height()));
    return label;
}

// Boldness is off unless it is asked for.
QFont namedFont(const QString &family, double pointSize, bool bold = false)
{
    QFont f(family);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

} // namespace

InfoWindow::InfoWindow(QWidget *parent)
    : QDialog(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(applicationTitle() + QStringLiteral(" - Info"));
    setWindowIcon(Artwork::icon(QStringLiteral("quillet")));
    setModal(false);
    // Closing this window is never the end of the program, even when the main
    // window is hidden in the tray.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(Twips::toPixels(widthTwips), Twips::toPixels(heightTwips));

    auto *picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setAccessibleName(QStringLiteral("Quillet icon"));
    // The pixmap is 32 by 32 pixels, so the geometry below gives its size in pixels while its
    // position is converted from twips.
    picIcon->setPixmap(Artwork::icon(QStringLiteral("quillet")).pixmap(32, 32));
    // The picture box takes the size of its picture.
    picIcon->setGeometry(Twips::toPixels(240), Twips::toPixels(120), 32, 32);

    auto *lblTitle = makeLabel(this, QStringLiteral("lblTitle"), applicationTitle(),
                               QRect(1080, 0, 3888, 720), Qt::AlignHCenter | Qt::AlignTop);
    // The title text is forced to black whatever the style's palette says.
    lblTitle->setFont(namedFont(QStringLiteral("Times New Roman"), 28.2, true));
    QPalette titlePalette = lblTitle->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::black);
    lblTitle->setPalette(titlePalette);

    auto *lblVersion = makeLabel(this, QStringLiteral("lblVersion"),
                                 QStringLiteral("Version %1").arg(QLatin1String(Version::number)),
                                 QRect(1080, 632, 3888, 348), Qt::AlignHCenter | Qt::AlignTop);
    lblVersion->setFont(namedFont(QStringLiteral("MS Sans Serif"), 12));

    auto *credits = makeLabel(
        this, QStringLiteral("Label2"),
        QStringLiteral("Designed and developed by Maren Tillquist for Orvend - Software's.\n"
                       "Questions, ideas and bug reports are welcome at "
                       "maren.tillquist@orvend.example"),
        QRect(960, 1200, 4572, 1092), Qt::AlignLeft | Qt::AlignTop);
    // Word wrap keeps the long credits inside their fixed box.
    credits->setWordWrap(true);

    // Two etched rules, each a grey line over a wider white one.
    const QColor white(255, 255, 255);
    const QColor grey(128, 128, 128);
    // Each call passes left, top and right in twips and a thickness in pixels. Lines added later
    // are drawn over the ones added before them, so the order of these calls decides which colour
    // shows on top.
    addRule(108, 2400, 5663, 2, white);
    addRule(96, 2400, 5666, 1, grey);
    addRule(120, 3600, 5690, 1, grey);
    addRule(96, 3600, 5666, 2, white);
    addRule(96, 3600, 5663, 1, grey);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    ok->setAccessibleName(ok->text());
    ok->setDefault(true);
    ok->setGeometry(Twips::rect(4320, 2520, 1212, 372));
    // OK does not accept the dialog; it only emits closeRequested.
    connect(ok, &QPushButton::clicked, this, &InfoWindow::closeRequested);

    auto *address =
        makeLabel(this, QStringLiteral("Label5"), QStringLiteral("https://www.orvend.example/"),
                  QRect(120, 3757, 5412, 252), Qt::AlignHCenter | Qt::AlignTop);
    address->setFont(namedFont(QStringLiteral("MS Sans Serif"), 9.6));
    // The address can be selected with the mouse but cannot be clicked as a link.
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);

    ok->setFocus();
}

void InfoWindow::addRule(int left, int top, int right, int thickness, const QColor &colour)
{
    // The five lines share one name, as members of one control array; their
    // "index" tells them apart. Each later line lies over the ones before it.
    const int index = int(findChildren<QWidget *>(QStringLiteral("Line1")).size());
    auto *line = new QWidget(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setProperty("index", index);
    // Mouse events pass through the line to whatever lies under it.
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    const int x = Twips::toPixels(left);
    // The width is right minus left after both are converted to pixels, while the thickness is
    // used in pixels as given.
    line->setGeometry(x, Twips::toPixels(top), Twips::toPixels(right) - x, thickness);
}

void InfoWindow::closeEvent(QCloseEvent *event)
{
    // QDialog would turn this into reject(); the close box closes like "OK".
    event->accept();
    emit closeRequested();
}

void InfoWindow::reject()
{
    // The base reject() is not called, so Escape does not hide the dialog by itself; only the
    // signal is emitted.
    emit closeRequested();
}
