// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

namespace starspan {

/// The desktop entry the program is installed with, and its icon's name in the icon theme.
inline constexpr char DesktopId[] = "org.starspan.Starspan";

/// The X11 window class, as the desktop entry's StartupWMClass names it.
inline constexpr char WindowClass[] = "Starspan";

/// Ties the running program to its desktop entry, so that task bars, docks and Alt+Tab
/// group its windows with the launcher and show its icon: names the entry (the Wayland
/// app id, and on X11 _GTK_APPLICATION_ID and _KDE_NET_WM_DESKTOP_FILE), fixes the X11
/// window class whatever the program file is called, and gives every window the
/// Starspan icon. Call once the application object exists, before any window is shown.
void BelongToDesktopEntry();

/// The Starspan icon: the icon theme's when it is installed, else the copy built into
/// the program (as when it runs from the build tree).
[[nodiscard]] QIcon StarspanIcon();

} // namespace starspan
