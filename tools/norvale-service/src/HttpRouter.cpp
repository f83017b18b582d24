#include "HttpRouter.h"

#include <utility>

namespace nsvc {

void HttpRouter::add(std::string path, HttpHandler handler)
{
  handlers_[std::move(path)] = std::move(handler);
}

void HttpRouter::setFallback(HttpHandler handler)
{
  fallback_ = std::move(handler);
}

void HttpRouter::dispatch(HttpRequest request, HttpReply reply) const
{
  const auto it = handlers_.find(request.target);
  if (it == handlers_.end()) {
    if (fallback_)
      return fallback_(std::move(request), std::move(reply));
    reply({404, "text/plain", "not found\n"});
    return;
  }
  it->second(std::move(request), std::move(reply));
}

}  // namespace nsvc
