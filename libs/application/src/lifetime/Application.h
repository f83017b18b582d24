#pragma once
// Start and release of the application library. The start-up controller
// calls InitializeApplication last when it starts the libraries and
// ReleaseApplication first when it releases them, on the main thread.
//
// The library carries the resource set "application": the style sheets
// (":/Stysheet-Files/"), the chat emoticons (":/emoticon/") and the shared
// pictures (":/shared/") that the windows load by path. The start registers
// it; the release unregisters it, and its paths no longer resolve in the
// process, whatever number of starts came before (Qt's resource registry is
// process-wide).
namespace application {

void InitializeApplication();
void ReleaseApplication();

}  // namespace application
