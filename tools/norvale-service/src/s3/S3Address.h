#pragma once
// Which bucket and key a request to the storage names, in either
// addressing: virtual-hosted ("Host: <bucket>.<endpoint host>", the key the
// whole path) or path-style (any other Host, "/<bucket>/<key>"). Pure
// function on untrusted text.
#include <optional>
#include <string>
#include <string_view>

namespace nsvc::s3 {

struct S3Address {
  std::string bucket;   // decoded
  std::string key;      // decoded; empty for the bucket itself
  std::string rawPath;  // the path exactly as in the request target
  std::string rawQuery; // what follows the first "?", as sent
};

// Empty, with the reason in `why`, for a target that is no absolute path
// or has a bad percent-encoding. `host` is the Host value (a port is
// ignored, the case too), `endpointHost` the configured endpoint name.
std::optional<S3Address> readAddress(std::string_view host, std::string_view target, std::string_view endpointHost,
                                     std::string* why = nullptr);

}  // namespace nsvc::s3
