// Dialogs shown on a display as GTK 3 widgets: each dialog a window (pages a fixed area inside
// their parent's), each control a widget kept in step with the control model; what the player does
// to a widget goes back to the control as the messages the control sends. Text is CP932 in the
// model and UTF-8 in GTK.
#pragma once

namespace tqgtk {

// Installs the view when a display can be opened; false (and nothing installed) without one.
bool InstallDialogView();
// The same, put off until the first dialog is shown (nothing is started for a run without one).
void InstallDialogViewOnFirstUse();
void RemoveDialogView();
// From now on message boxes of this thread show as dialogs in the view (GTK draws their Japanese
// text, which the display backend's own boxes cannot); other threads' boxes, and every box when
// no view can be shown, go to the presenter installed before.
void ShowMessageBoxesInTheView();

}  // namespace tqgtk
