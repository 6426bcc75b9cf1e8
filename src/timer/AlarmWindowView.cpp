/*
 * Builds the alarm's top-level window and keeps its labels and OK button in step with the
 * AlarmWindow model. The constructor lays out the header, outline, time line, rule, message and OK
 * in twip coordinates converted to pixels, then calls refresh once, so the window carries the
 * model's text before it is first shown. refresh rereads every line and OK flag from the model
 * each time it is called. OK clicks and window-manager closes are only passed on to the model, so
 * the model alone decides when the window goes.
 */
#include "AlarmWindowView.h"

#include "AlarmWindow.h"
#include "Artwork.h"
#include "Twips.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

AlarmWindowView::AlarmWindowView(AlarmWindow &model, const HeaderFactory &makeHeader,
                                 QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      m_model(model)
{
    setObjectName(QStringLiteral("frmMessage"));
    setWindowTitle(QStringLiteral("Quillet Timer Message"));
    setWindowIcon(Artwork::icon(QStringLiteral("quillet")));
    setAccessibleName(windowTitle());
    // The alarm comes while the user works elsewhere: it must not take the
    // keyboard from the window in use.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing or hiding this window does not count towards QApplication quitting when its last
    // window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The size is fixed from the model's constants, so the window cannot be resized by the user.
    setFixedSize(Twips::toPixels(AlarmWindow::widthTwips),
                 Twips::toPixels(AlarmWindow::heightTwips));

    // An empty factory is allowed and builds the window without a header.
    if (makeHeader)
        makeHeader(this);

    auto *outline = new QFrame(this);
    outline->setObjectName(QStringLiteral("Shape1"));
    outline->setFrameStyle(QFrame::Box | QFrame::Plain);
    outline->setLineWidth(1);
    // Lets clicks pass through the box to whatever lies under it.
    outline->setAttribute(Qt::WA_TransparentForMouseEvents);
    outline->setGeometry(Twips::rect(120, 960, 4932, 2532));

    m_timeLine = new QLabel(this);
    m_timeLine->setObjectName(QStringLiteral("Label4"));
    m_timeLine->setTextFormat(Qt::PlainText);
    m_timeLine->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont timeFont(QStringLiteral("MS Sans Serif"));
    timeFont.setPointSizeF(13.8);
    timeFont.setBold(true);
    m_timeLine->setFont(timeFont);
    m_timeLine->setGeometry(Twips::rect(240, 1020, 4692, 432));

    auto *rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("Line1"));
    rule->setFrameStyle(QFrame::HLine | QFrame::Plain);
    rule->setLineWidth(1);
    rule->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Both ends are converted separately and then subtracted, so the line starts and stops on the
    // pixels those two positions convert to; it is one pixel high.
    rule->setGeometry(Twips::toPixels(120), Twips::toPixels(1440),
                      Twips::toPixels(5040) - Twips::toPixels(120), 1);

    m_messageLine = new QLabel(this);
    m_messageLine->setObjectName(QStringLiteral("Label3"));
    m_messageLine->setTextFormat(Qt::PlainText);
    m_messageLine->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_messageLine->setWordWrap(true);
    m_messageLine->setGeometry(Twips::rect(120, 1560, 4932, 1812));

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("Command1"));
    m_ok->setAccessibleName(m_ok->text());
    // Enter meant for another window must not dismiss the alarm either.
    m_ok->setAutoDefault(false);
    m_ok->setGeometry(Twips::rect(120, 3720, 4932, 372));
    // The click only tells the model; the window stays until the model closes it.
    connect(m_ok, &QPushButton::clicked, this, [this] { m_model.acknowledge(); });

    refresh();
}

QString AlarmWindowView::displayedMessage(const QString &messageLine)
{
    QString shown = messageLine;
    // CRLF is replaced first so that a pair becomes one break, not two; "a\r\nb\rc" becomes
    // "a\nb\nc", and a lone "\n" is left as it is.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\r', u'\n');
    return shown;
}

void AlarmWindowView::refresh()
{
    // Each value is also set as the accessible name, so assistive tools read the current text
    // rather than the first one.
    m_timeLine->setText(m_model.timeLine());
    m_timeLine->setAccessibleName(m_model.timeLine());
    const QString message = displayedMessage(m_model.messageLine());
    m_messageLine->setText(message);
    m_messageLine->setAccessibleName(message);
    // Visible and enabled are taken separately, so OK can be shown but greyed.
    m_ok->setVisible(m_model.okVisible());
    m_ok->setEnabled(m_model.okEnabled());
}

void AlarmWindowView::closeEvent(QCloseEvent *event)
{
    // The model decides: ignored while OK is hidden, as OK afterwards. The
    // window goes when the model says so.
    event->ignore();
    m_model.requestClose();
}
