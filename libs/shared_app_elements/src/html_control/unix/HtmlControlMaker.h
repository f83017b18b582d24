#pragma once
// The platform layer of the HTML control: the maker that
// HtmlControlLCI::create asks. This platform has no HTML control, so the
// real maker gives none; a test installs a maker of its own through the
// slot (see unix/Replaceable.h for its thread rule).
#include "unix/Replaceable.h"

namespace app_elements::window {

class HtmlControlLCI;

class HtmlControlMaker {
public:
  virtual ~HtmlControlMaker() = default;
  // A new control owned by the caller, or null when the platform has none.
  virtual HtmlControlLCI* make();
};

hx::platform::Replaceable<HtmlControlMaker>& htmlControlMaker();

}  // namespace app_elements::window
