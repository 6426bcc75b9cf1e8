/*
 * Runs the main window's life without touching a display. Start-up reads the stored edges from the
 * settings store, centres any edge that is missing or not a number, and calls the given steps in a
 * fixed order. Later calls and the view's notifications keep left, top, state and visibility in
 * fields, and each change is announced by a signal. The resize rule ties minimising to hiding
 * while a tray icon exists, and it enables the two position entries only outside the minimised
 * state. Edges flagged as centred are centred again whenever the outer size changes, until a user
 * move clears the flags.
 */
#include "MainWindow.h"

#include "Logging.h"
#include "PersistedValues.h"
#include "SettingsStore.h"
#include "Twips.h"

#include <QLocale>

namespace {

// A step runs only when it is set, so an empty std::function in Steps is skipped rather than
// called.
template <typename F, typename... Args> void run(const F &step, Args &&...args)
{
    if (step)
        step(std::forward<Args>(args)...);
}

// A missing value reads as the empty text, which start-up treats like a missing edge: that edge is
// centred.
QString readOrEmpty(SettingsStore &store, const QString &section, const QString &key)
{
    return store.readValue(section, key, QString()).value_or(QString());
}

} // namespace

MainWindow::MainWindow(SettingsStore &store, ExtentsProvider extents, Steps steps, QObject *parent)
    : QObject(parent), m_store(store), m_extents(std::move(extents)), m_steps(std::move(steps))
{
}

// The value is narrowed to float and written with 7 significant digits, the same precision
// parseEdge reads back through toFloat. With grouping omitted, 1234.5 is written as "1234.5" and
// not as "1,234.5" in an English locale.
QString MainWindow::edgeText(double twips)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<float>(twips), 'g', 7);
}

// Only the current locale's number format is accepted, and the value passes through float, as
// edgeText writes it.
std::optional<double> MainWindow::parseEdge(const QString &text)
{
    QLocale locale;
    bool ok = false;
    const float value = locale.toFloat(text, &ok);
    if (!ok)
        return std::nullopt;
    return double(value);
}

// The extents are asked for on each call, so centring counts with the outer size known at that
// moment.
double MainWindow::centredLeft() const
{
    const Extents e = m_extents();
    return double(Twips::centredEdge(e.screen.width(), e.window.width()));
}

double MainWindow::centredTop() const
{
    const Extents e = m_extents();
    return double(Twips::centredEdge(e.screen.height(), e.window.height()));
}

void MainWindow::startUp()
{
    run(m_steps.addTrayIcon);

    const QString leftText = readOrEmpty(m_store, PersistedValues::intern, PersistedValues::left);
    const QString topText = readOrEmpty(m_store, PersistedValues::intern, PersistedValues::top);
    // A stored edge that is not a number centres like the empty text.
    const auto left = leftText.isEmpty() ? std::nullopt : parseEdge(leftText);
    const auto top = topText.isEmpty() ? std::nullopt : parseEdge(topText);
    if (!leftText.isEmpty() && !left)
        qCWarning(lcShell) << "stored left edge is not a number; centring";
    if (!topText.isEmpty() && !top)
        qCWarning(lcShell) << "stored top edge is not a number; centring";
    // These flags record which edges centring placed, so onOuterSizeChanged centres only those
    // again.
    m_leftCentred = !left;
    m_topCentred = !top;
    moveTo(left ? *left : centredLeft(), top ? *top : centredTop());

    // The window counts as minimised from here on, so the resize rule at the end of start-up hides
    // it while a tray icon exists.
    m_state = State::Minimised;
    run(m_steps.installTrayHook);

    // From here on each step ignores its own failure and the next one runs.
    restoreStoredTexts();
    run(m_steps.setRestartMarker);
    // Slot 0 is set on its own, after the restart marker and before the clipboard.
    // reloadStoredValues hands it to reloadCurrentEntry instead.
    if (auto text =
            m_store.readValue(PersistedValues::entries, PersistedValues::entryKey(0), QString()))
        run(m_steps.setHistorySlot, 0, *text);
    run(m_steps.restoreClipboard);

    // The window first shows minimised; the resize rule hides it at once.
    // Without a tray icon it shows normally instead, or nothing could reach it.
    m_visible = true;
    // Only from here on do setTrayPresent and reloadStoredValues act.
    m_startedUp = true;
    // Without a tray the state becomes Normal, so the resize rule below leaves the window shown
    // and enables the position entries.
    if (!m_trayPresent)
        m_state = State::Normal;
    applyResizeRule();
    emit visibilityChanged();
}

void MainWindow::restoreStoredTexts()
{
    // A slot the store does not hold is skipped, which leaves that tool's slot as it was.
    for (int k = 1; k <= 5; ++k) {
        if (auto text = m_store.readValue(PersistedValues::entries, PersistedValues::entryKey(k),
                                          QString()))
            run(m_steps.setHistorySlot, k, *text);
    }
    for (int k = 1; k <= 3; ++k) {
        if (auto text = m_store.readValue(PersistedValues::permEntries,
                                          PersistedValues::permEntryKey(k), QString()))
            run(m_steps.loadPermanentText, k, *text);
    }
    if (auto text = m_store.readValue(PersistedValues::messageEntries,
                                      PersistedValues::messageEntry, QString()))
        run(m_steps.setMessageText, *text);
    run(m_steps.loadMemoryState);
}

void MainWindow::reloadStoredValues()
{
    // Before start-up, startUp reads these values itself. After shutdown nothing is reloaded.
    if (!m_startedUp || m_shutDown)
        return;
    restoreStoredTexts();
    if (auto text =
            m_store.readValue(PersistedValues::entries, PersistedValues::entryKey(0), QString()))
        run(m_steps.reloadCurrentEntry, *text);
}

void MainWindow::applyResizeRule()
{
    // Minimised with a tray present, the window is hidden and its state reset to Normal, so the
    // next show comes up normal. Without a tray it stays minimised and visible. Either way the
    // entries are off until a later rule runs in the Normal state, as showWindow's does.
    if (m_state == State::Minimised) {
        if (m_trayPresent)
            setVisible(false, State::Normal);
        setPositionEntries(false);
    } else {
        setPositionEntries(true);
    }
}

void MainWindow::minimize()
{
    // The minimised state lives only for the resize rule, which hides the
    // window when the tray can bring it back; only what remains is shown.
    m_state = State::Minimised;
    applyResizeRule();
    emit visibilityChanged();
}

void MainWindow::showWindow()
{
    setVisible(true, State::Normal);
    // Showing a hidden window raises no resize notification here.
    applyResizeRule();
}

void MainWindow::onWindowStateChanged(State state)
{
    // A state already held is ignored, so the view's echo of a state the model set raises no
    // second signal.
    if (state == m_state)
        return;
    m_state = state;
    emit visibilityChanged();
    applyResizeRule();
}

void MainWindow::onWindowMoved(double left, double top)
{
    // The view knows whole pixels only: the window standing on the pixel of
    // its place has not moved.
    if (Twips::toPixels(left) == Twips::toPixels(m_left) &&
        Twips::toPixels(top) == Twips::toPixels(m_top))
        return;
    m_left = left;
    m_top = top;
    // A user move ends centring for both edges, so later frame changes leave the window where the
    // user put it.
    m_leftCentred = false;
    m_topCentred = false;
}

void MainWindow::onOuterSizeChanged()
{
    // A centred edge is computed again for the new size, and an edge the user placed keeps its
    // value.
    if (m_shutDown || (!m_leftCentred && !m_topCentred))
        return;
    moveTo(m_leftCentred ? centredLeft() : m_left, m_topCentred ? centredTop() : m_top);
}

void MainWindow::setTrayPresent(bool present)
{
    // A repeated report is ignored and emits nothing.
    if (m_trayPresent == present)
        return;
    m_trayPresent = present;
    emit trayPresenceChanged();
    // During start-up the window is not placed yet; start-up's end shows it.
    if (!present && m_startedUp && !m_visible && !m_shutDown) {
        // Nothing else could bring the window back.
        setVisible(true, State::Normal);
        applyResizeRule();
    }
}

bool MainWindow::savePosition()
{
    // Both writes are attempted even when the first fails. The result is true only when both
    // succeed.
    const bool topOk =
        m_store.writeValue(PersistedValues::intern, PersistedValues::top, edgeText(m_top));
    const bool leftOk =
        m_store.writeValue(PersistedValues::intern, PersistedValues::left, edgeText(m_left));
    return topOk && leftOk;
}

bool MainWindow::centerAndSave()
{
    m_leftCentred = true;
    m_topCentred = true;
    moveTo(centredLeft(), centredTop());
    // Empty texts make the next start-up centre both edges. The flags set above keep the window
    // centred on later frame changes.
    const bool topOk = m_store.writeValue(PersistedValues::intern, PersistedValues::top, QString());
    const bool leftOk =
        m_store.writeValue(PersistedValues::intern, PersistedValues::left, QString());
    return topOk && leftOk;
}

void MainWindow::exitProgram()
{
    // Without a platform close step, shutDown runs directly.
    if (m_steps.closeWindow)
        m_steps.closeWindow();
    else
        shutDown();
}

void MainWindow::shutDown()
{
    if (m_shutDown)
        return;
    // The flag is set first, so a call that comes back in from one of the steps returns at once.
    // The tray hook goes before the tray icon, and the two windows close last.
    m_shutDown = true;
    run(m_steps.removeTrayHook);
    run(m_steps.removeTrayIcon);
    run(m_steps.closeInfoWindow);
    run(m_steps.closeAlarmWindow);
}

void MainWindow::setVisible(bool visible, State state)
{
    // visibilityChanged is emitted only when the visibility or the state actually changes.
    if (m_visible == visible && m_state == state)
        return;
    m_visible = visible;
    m_state = state;
    emit visibilityChanged();
}

void MainWindow::moveTo(double left, double top)
{
    // The comparison is exact, and placementChanged comes only for a real change.
    if (m_left == left && m_top == top)
        return;
    m_left = left;
    m_top = top;
    emit placementChanged();
}

void MainWindow::setPositionEntries(bool enabled)
{
    // Both entries always share one enabled state.
    if (m_savePositionEnabled == enabled && m_centerAndSaveEnabled == enabled)
        return;
    m_savePositionEnabled = enabled;
    m_centerAndSaveEnabled = enabled;
    emit positionEntriesChanged();
}
