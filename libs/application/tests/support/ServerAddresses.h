#pragma once
// A server connection of the tests that reports the base addresses of the
// server's "services.json" as the test sets them (and the SOCKS5 front of
// FakeNetwork); before they are set it reports none, as before the server
// announced them.
#include "support/FakeNetwork.h"
#include "transport/Url.h"

#include <string>

namespace application::testing {

class ServerAddresses : public ::service::testing::FakeNetwork {
public:
  sl::Url jumpLinkBase;
  sl::Url portalBase;
  std::string s3Bucket;

  sl::Url getS3BucketUrl() const override
  {
    sl::Url url;
    url.setScheme(sl::URL_SCHEME_HTTP);
    url.setServer(s3Bucket);
    return url;
  }
  sl::Url getPortalBaseUrl() const override { return portalBase; }
  sl::Url getJumpLinkBaseUrl() const override { return jumpLinkBase; }
};

}  // namespace application::testing
