#include "html_control/unix/HtmlControlMaker.h"

namespace app_elements::window {

// No web engine on this platform: the page goes to the system's browser
// instead, and nothing opens an HTML window.
HtmlControlLCI* HtmlControlMaker::make() { return nullptr; }

hx::platform::Replaceable<HtmlControlMaker>& htmlControlMaker()
{
  static hx::platform::Replaceable<HtmlControlMaker> slot;
  return slot;
}

}  // namespace app_elements::window
