#pragma once
// app_elements::window::URLRequestRMI: the remotely visible object through
// which the page's address requests reach an HTML window. It holds the last
// address asked for (mUri); "setUriRequest" stores one, also when a peer
// calls it across a channel. Any text is taken as it is.
//
// Thread rule: the owner thread of the object (the thread that makes it, as
// for every remote object); a call from a peer runs there.
#include "presentation/IExternizable.h"

#include <string>

namespace app_elements::window {

class URLRequestRMI : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(URLRequestRMI)
  SL_CREATABLE_CLASS(URLRequestRMI)

public:
  using SlBaseClass = sl::IExternizable;
  static void reflectClass(sl::ClassRecipe<URLRequestRMI>& recipe);

  // An empty address, as the type's factory makes it.
  URLRequestRMI();
  explicit URLRequestRMI(const std::string& uri);
  ~URLRequestRMI() override;

  void setUriRequest(std::string uri);

  std::string mUri;
};

}  // namespace app_elements::window
