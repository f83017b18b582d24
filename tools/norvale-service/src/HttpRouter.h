#pragma once
// Maps request paths to the handlers of the services. Filled before the
// servers start and read-only afterwards, so it needs no lock.
#include "HttpMessage.h"

#include <map>
#include <string>

namespace nsvc {

class HttpRouter {
public:
  // Serves every request whose target is exactly `path` with `handler`;
  // a second handler for the same path replaces the first.
  void add(std::string path, HttpHandler handler);

  // Serves every request whose target has no handler of its own.
  void setFallback(HttpHandler handler);

  // Hands the request to the handler of its target; a target without one
  // goes to the fallback, or is answered 404 when there is none.
  void dispatch(HttpRequest request, HttpReply reply) const;

private:
  std::map<std::string, HttpHandler, std::less<>> handlers_;
  HttpHandler fallback_;
};

}  // namespace nsvc
