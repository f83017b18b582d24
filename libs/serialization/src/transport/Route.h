#pragma once
// sl::Route: one way to the server (its URL, the connection mode, the proxy
// on the way) with the result of trying it; sl::Routes2Server the routes one
// detection found, in order, the first without error being the one to take.
// Plain values used by one thread at a time; the proxy follows the copy
// rule of sl::ProxyProperty (mInfo is not copied).
#include "ErrorID.h"
#include "transport/ConnectionModi.h"
#include "transport/ProxyProperty.h"
#include "transport/Url.h"

#include <iosfwd>
#include <vector>

namespace sl {

class Route {
public:
  // URL from the empty text, UNDEFINED_MODE, default proxy, NoError.
  Route();
  // As Route(), with the error: a failed search reported as a route.
  explicit Route(hx::ErrorID error);

  // Mode UNDEFINED_MODE, NoError and the URL from the empty text; the proxy
  // and mAuxUrl stay.
  void resetToDefault();

  Url mUrl;
  CONNECTION_MODI mMode = UNDEFINED_MODE;
  ProxyProperty mProxy;
  // Carried with the route; neither printed nor compared.
  Url mAuxUrl;
  hx::ErrorID mLastError = hx::NoError;
};

using Routes2Server = std::vector<Route>;

// The log text: "Route : ", then "      URL : ", "     Mode : ",
// "    Proxy : " (the proxy's lines one indentation level deeper) and
// "LastError : " with no line end after it; mAuxUrl is left out.
std::ostream& operator<<(std::ostream& os, const Route& route);

}  // namespace sl
