#pragma once
// The permission catalogue's rules applied to every window: a window (or a frame inside one)
// whose object name the catalogue names gets the components of its rules hidden or disabled,
// for a user without the permission, each time it is shown and again for the open ones after
// every login or company change. An action a window enables or shows again later (by row, by
// state) is kept as the rule leaves it.
class QWidget;

namespace widgets {

// Name of a dynamic property: a window that applies its own rules (the main window's menus)
// sets it to true and the kit leaves it alone.
inline constexpr char kOwnPermissionPolicy[] = "velmoraOwnPermissionPolicy";

// Watches the application's windows; once per program (a second call does nothing).
void installWindowPolicy();
// Applies the rules to the window and to every named frame inside it now.
void applyWindowPolicy(QWidget* window);

} // namespace widgets
