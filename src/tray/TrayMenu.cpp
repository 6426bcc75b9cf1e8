/*
 * Builds the tray's context menu as a QMenu owned by this object, whose entries carry object names
 * so entry() can find them and whose triggers call the supplied Actions when they are set.
 * openTrayMenu places the menu beside the pointer on the screen under it, and popupPosition keeps
 * it within that screen's available area. The event filter makes presses of buttons other than the
 * left one on the menu choose nothing.
 */
#include "TrayMenu.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>

TrayMenu::TrayMenu(Actions actions, QObject *parent)
    : QObject(parent), m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(QStringLiteral("mnuBase"));
    m_menu->setTitle(QStringLiteral("&Optionen"));
    // The filter sees the menu's mouse events before the menu acts on them.
    m_menu->installEventFilter(this);

    addEntry(QStringLiteral("mnuShow"), QStringLiteral("Show &Quillet"), actions.showWindow);
    addEntry(QStringLiteral("mnuClear"), QStringLiteral("Clear &ClipBoard"), actions.clearCurrent);
    addSeparator(QStringLiteral("mnuTrennlinie3"));
    // Kept so setPositionEntriesEnabled can switch just these two entries.
    m_save =
        addEntry(QStringLiteral("mnuSave"), QStringLiteral("&Save Position"), actions.savePosition);
    m_center = addEntry(QStringLiteral("mnuCenter"), QStringLiteral("Ce&nter and Save"),
                        actions.centerAndSave);
    addSeparator(QStringLiteral("mnuTrennlinie"));
    addEntry(QStringLiteral("mnuInfo"), QStringLiteral("&Info..."), actions.openInfoWindow);
    addSeparator(QStringLiteral("mnuTrennlinie2"));

    auto *end = new QAction(QStringLiteral("E&xit Quillet"), m_menu.get());
    end->setObjectName(QStringLiteral("mnuEnd"));
    // Exit closes the main window and deletes the tray icon and this menu; it
    // must not run while the menu is still dispatching the click.
    connect(end, &QAction::triggered, this, [this, exitProgram = actions.exitProgram] {
        // Queued, the exit runs from the event loop only after the menu has finished handling the
        // triggered click.
        QMetaObject::invokeMethod(
            this,
            [exitProgram] {
                if (exitProgram)
                    exitProgram();
            },
            Qt::QueuedConnection);
    });
    m_menu->addAction(end);
}

TrayMenu::~TrayMenu()
{
    // The menu is a member and is destroyed after this body, so detaching first stops it from
    // sending events here while it goes.
    m_menu->removeEventFilter(this);
}

bool TrayMenu::eventFilter(QObject *watched, QEvent *event)
{
    // Other buttons on an entry choose nothing; outside the menu they still
    // close it as usual.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The position is in menu coordinates, so the rect test limits this to presses on the
        // menu; returning true consumes the event.
        if (watched == m_menu.get() && mouse->button() != Qt::LeftButton &&
            m_menu->rect().contains(mouse->position().toPoint()))
            return true;
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

QAction *TrayMenu::addEntry(const QString &name, const QString &caption,
                            const std::function<void()> &action)
{
    auto *entry = new QAction(caption, m_menu.get());
    entry->setObjectName(name);
    connect(entry, &QAction::triggered, this, [action] {
        if (action)
            action();
    });
    m_menu->addAction(entry);
    return entry;
}

void TrayMenu::addSeparator(const QString &name)
{
    QAction *separator = m_menu->addSeparator();
    separator->setObjectName(name);
}

QAction *TrayMenu::entry(const QString &name) const
{
    // Separators are searched too, and the first action with the name wins; an unknown name gives
    // nullptr.
    const auto entries = m_menu->actions();
    for (QAction *action : entries) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

void TrayMenu::setPositionEntriesEnabled(bool enabled)
{
    m_save->setEnabled(enabled);
    m_center->setEnabled(enabled);
}

void TrayMenu::openTrayMenu()
{
    const QPoint pointer = QCursor::pos();
    const QScreen *screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all the rect is invalid and popupPosition places the menu without bounds.
    openAt(pointer, screen ? screen->availableGeometry() : QRect());
}

void TrayMenu::openAt(const QPoint &pointer, const QRect &screen)
{
    m_menu->ensurePolished();
    // Polishing first lets sizeHint include the style before the position is worked out.
    m_menu->popup(popupPosition(pointer, m_menu->sizeHint(), screen));
}

QPoint TrayMenu::popupPosition(const QPoint &pointer, const QSize &menuSize, const QRect &screen)
{
    // The right edge lies at the pointer, so the pointer is just outside the
    // menu and the release of the opening click chooses nothing.
    int left = pointer.x() - menuSize.width();
    int top = pointer.y();
    if (screen.isValid()) {
        // For example, pointer (50, 700) with a 200x150 menu on a 1920x1080 screen: left is 50 -
        // 200 = -150, too far left, so the menu opens right of the pointer at 51.
        if (left < screen.left())
            left = pointer.x() + 1;
        // Bottom is inclusive, hence the +1; a pointer at y 1000 gives 1150 > 1080, so the menu
        // opens upward at 850.
        if (top + menuSize.height() > screen.bottom() + 1)
            top = pointer.y() - menuSize.height();
        // The qMax keeps the bounds ordered for a menu wider or taller than the screen, which is
        // then pinned to the left or top edge.
        left =
            qBound(screen.left(), left, qMax(screen.left(), screen.right() + 1 - menuSize.width()));
        top =
            qBound(screen.top(), top, qMax(screen.top(), screen.bottom() + 1 - menuSize.height()));
    }
    return {left, top};
}
