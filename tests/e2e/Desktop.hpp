// The X display as a user meets it, through the standard X tools: which windows a process has
// on screen and what they are titled, keyboard and mouse input sent through the XTEST
// extension (xdotool), and pictures of windows (xwd).
#pragma once

#include "e2e/ScreenImage.hpp"

#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct ScreenWindow {
    unsigned long id = 0;
    std::string title;
    // The window's role for a window manager: "NORMAL", "DIALOG", "MENU" (a popover),
    // "TOOLTIP"; empty when it has none.
    std::string type;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    long long area() const { return static_cast<long long>(width) * height; }
    bool isTooltip() const { return type == "TOOLTIP"; }
    bool isMenu() const { return type == "MENU" || type == "POPUP_MENU" || type == "DROPDOWN_MENU"; }
};

namespace desktop {

    // Whether the tools are installed (scripts/install-deps.sh installs them); names the
    // first one missing.
    std::optional<std::string> missingTool();

    // The process's top-level windows that are mapped, popovers and dialogs included.
    std::vector<ScreenWindow> windowsOf(int pid);

    // The window's class hint (WM_CLASS): its instance name, then its class name.
    std::vector<std::string> windowClass(const ScreenWindow& window);

    // Gives `window` the keyboard focus, as clicking into it does under a window manager.
    bool focus(const ScreenWindow& window);
    // Resizes the window as a user's drag on its border would (the window may refuse a size
    // below its minimum); returns once the X server has taken the request.
    bool resize(const ScreenWindow& window, int width, int height);
    // Moves the window's top-left corner to a point of the screen, as a user's drag of its
    // title bar would (the X server has no window manager to place windows apart).
    bool move(const ScreenWindow& window, int x, int y);
    // Types text as key presses on the US layout the X server starts with.
    bool type(const std::string& text);
    // Presses keys by their X names, one after the other: "Return", "Down", "shift+Tab".
    bool press(const std::vector<std::string>& keys);
    // Moves the pointer to a point given relative to the window's top-left corner, clicks the
    // primary button there and lets the pointer rest in the window's bottom-left corner.
    bool click(const ScreenWindow& window, int x, int y);

    // The window's pixels as the X server holds them, as an X window dump (what `xwd` writes)
    // and read into an image.
    std::optional<std::string> dump(const ScreenWindow& window);
    std::optional<ScreenImage> capture(const ScreenWindow& window);

} // namespace desktop

} // namespace e2e
