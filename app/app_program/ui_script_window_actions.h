#pragma once

#include <QString>

#include <optional>

namespace glowmere {

class App;

// Test builds only: the actions of a UI script that act on the windows as a user does. A window is
// "main" (the application's window) or "dialog" (the open modal dialog); a control is "#<object
// name>" or the text it shows (a button's or label's text, a field's placeholder, an icon button's
// tooltip).
//   "await-text <window> <control>"  the control is shown in that window
//   "await-in-view <window> <control>"  the control is whole in the visible part of its page,
//                                     with no scrolling by the script: inside every scroll area
//                                     around it and clear of the tutorial's card
//   "click <window> <control>"       the control scrolled into view, then a real button press and
//                                     release at its centre, sent through the window system; a press
//                                     that reaches another widget is swallowed and the control aimed
//                                     at again; fails when another window or a widget of its own
//                                     window stays on top at that point until the step's time is up
//   "type <window> <text>"           keys typed into the focused control, which must be in that window
//   "resize-window <w>x<h>"          the main window resized to that size
//   "screenshot <file>"              the whole screen saved as a PNG
//   "print-scenes"                   one line per stored scene: "scene <name> fixtures <n> mixes <n>
//                                     active|inactive"
// Returns whether the action succeeded, or nothing when `action` is none of these.
std::optional<bool> runWindowAction(const QString& action, App& app);

}  // namespace glowmere
