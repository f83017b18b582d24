#pragma once
// The route a detection test hands the detection: a URL, the modes that may
// be used and what is known about the proxy.
#include "transport/Route.h"

#include <string>

namespace sl::testing {

inline Route routeTo(const std::string& url, int modes, int behaviour)
{
  Route route;
  route.mUrl.set(url);
  route.mMode = static_cast<CONNECTION_MODI>(modes);
  route.mProxy.mBehaviour = static_cast<PROXY_PROPERTIES>(behaviour);
  return route;
}

}  // namespace sl::testing
