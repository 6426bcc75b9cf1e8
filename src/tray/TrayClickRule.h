#pragma once

// What a mouse event on the tray icon does: a left press shows the main
// window, a right press opens the tray menu, and everything else (moves,
// releases, double clicks, other buttons) does nothing.
namespace TrayClickRule {

enum class MouseEvent
{
    LeftPress,
    RightPress,
    Other
};
enum class Action
{
    Nothing,
    ShowFromTray,
    OpenTrayMenu
};

constexpr Action actionFor(MouseEvent event)
{
    switch (event) {
    case MouseEvent::LeftPress:
        return Action::ShowFromTray;
    case MouseEvent::RightPress:
        return Action::OpenTrayMenu;
    case MouseEvent::Other:
        break;
    }
    return Action::Nothing;
}

} // namespace TrayClickRule
