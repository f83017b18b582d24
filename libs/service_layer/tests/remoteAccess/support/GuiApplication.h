#pragma once
// The program's application object (a QApplication on the offscreen
// platform, which gives the main thread its queue and a clipboard) for tests
// that need the clipboard. Only its source sees the widgets headers; the
// handle ends the object when its last copy goes.
#include <memory>
#include <string>

namespace service::testing {

std::shared_ptr<void> makeGuiApplication(const std::string& name);

}  // namespace service::testing
