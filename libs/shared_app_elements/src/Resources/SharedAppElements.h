#pragma once
// Start and release of the shared UI elements. The library carries the
// resource set "shared_app_elements": the two fonts of the user interface
// (":/fonts/Interstate-Light2.ttf", ":/fonts/Interstate-Bold2.ttf" and their
// licence ":/fonts/LICENSE.txt"), the dialog icons and one remote pointer
// picture per shape under ":/shared_app_elements/res/". The set registers
// itself when the program is loaded; the start-up controller registers it
// once more at start and unregisters it at release.
//
// Main thread only (Qt's resource registry is process-wide). Registering a
// set that is already registered changes nothing; after the release its
// paths no longer resolve, whatever number of starts came before.
namespace app_elements {

// Registers the set (what Q_INIT_RESOURCE does for it); returns 1.
int InitializeSharedAppElements();
// Unregisters the set (Q_CLEANUP_RESOURCE); returns 1.
int ReleaseSharedAppElements();

}  // namespace app_elements
