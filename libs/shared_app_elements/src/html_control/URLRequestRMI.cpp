#include "html_control/URLRequestRMI.h"

#include <utility>

namespace app_elements::window {

void URLRequestRMI::reflectClass(sl::ClassRecipe<URLRequestRMI>& recipe)
{
  // One interface that serves, relays and receives the requests alike.
  recipe.behaviour(sl::IS_INTERFACE | sl::IS_SERVER | sl::IS_PROXY | sl::IS_CLIENT);
  recipe.method("setUriRequest", sl::METHOD_REQUEST, &URLRequestRMI::setUriRequest);
  recipe.property("mUri", &URLRequestRMI::mUri);
}

URLRequestRMI::URLRequestRMI() = default;

URLRequestRMI::URLRequestRMI(const std::string& uri) : mUri(uri) {}

URLRequestRMI::~URLRequestRMI() = default;

void URLRequestRMI::setUriRequest(std::string uri) { mUri = std::move(uri); }

}  // namespace app_elements::window
