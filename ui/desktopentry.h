// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

class QWidget;

namespace starspan {

/// The desktop entry the program is installed with, and its icon's name in the icon theme.
inline constexpr char DesktopId[] = "org.starspan.Starspan";

/// The X11 window class, as the desktop entry's StartupWMClass names it.
inline constexpr char WindowClass[] = "Starspan";

/// Ties the running program to its desktop entry, so that task bars, docks and Alt+Tab
/// group its windows with the launcher and show its icon. Now: names the entry (the
/// Wayland app id; newer Qt names it on X11 too) and fixes the X11 window class whatever
/// the program file is called. Once `mainWindow` has been drawn for the first time: gives
/// every window the Starspan icon, since looking it up in the icon theme and decoding it
/// takes longer than drawing the whole window. Call once the application object exists,
/// before any window is shown.
void BelongToDesktopEntry(QWidget &mainWindow);

/// The Starspan icon: the icon theme's when it is installed, else the copy built into
/// the program (as when it runs from the build tree).
[[nodiscard]] QIcon StarspanIcon();

} // namespace starspan
