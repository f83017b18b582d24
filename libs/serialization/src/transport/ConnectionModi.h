#pragma once
// sl::CONNECTION_MODI: how the server is reached, as bits; the groups are
// masks over them and print by their group name. A route the detection
// reports as working carries exactly one single mode.
//
// Printing a value without a name gives "unknown CONNECTION_MODI id (<n>)";
// reading takes one word and sets failbit, leaving the target unchanged, for
// any word that is not a name. Safe from any thread.
#include "EnumNameTable.h"

#include <iosfwd>

namespace sl {

enum CONNECTION_MODI : int {
  UNDEFINED_MODE = 0,
  DIRECT_CONNECTION = 1,  // plain TCP to the server's relay
  DIRECT_SSL = 2,         // HTTPS without proxy
  HTTP_GET = 4,
  HTTP_POST = 8,
  PROXY_SSL = 16,  // HTTPS through an HTTP proxy
  MODI_FOR_HTTP = HTTP_GET | HTTP_POST,
  MODI_FOR_HTTPS = DIRECT_SSL | PROXY_SSL,
  ALL_DIRECT_MODI = DIRECT_CONNECTION | DIRECT_SSL | HTTP_GET | HTTP_POST,
  ALL_INDIRECT_MODI = HTTP_GET | HTTP_POST | PROXY_SSL,
  MODI_FOR_URP = DIRECT_CONNECTION | DIRECT_SSL | HTTP_POST | PROXY_SSL,
  ALL_CONNECTION_MODI = 31,
};

extern const hx::EnumNameTable CONNECTION_MODI2String;

std::ostream& operator<<(std::ostream& os, CONNECTION_MODI value);
std::istream& operator>>(std::istream& is, CONNECTION_MODI& value);

}  // namespace sl
