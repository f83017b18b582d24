#include "html_control/HtmlControlLCI.h"

#include "html_control/unix/HtmlControlMaker.h"

namespace app_elements::window {

HtmlControlLCI* HtmlControlLCI::create() { return htmlControlMaker().get().make(); }

HtmlControlLCI::~HtmlControlLCI() { mHtmlEvent.disconnect_all(); }

}  // namespace app_elements::window
