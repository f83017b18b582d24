#pragma once
// The service settings of a test that talks to the gateway's servers: HTTP
// and HTTPS on free ports of 127.0.0.1, HTTPS with the server certificate
// of `pki`.
#include "ServiceConfig.h"
#include "TestPki.h"

namespace nsvc::test {

inline ServiceConfig gatewayConfig(const TestPki& pki)
{
  ServiceConfig config;
  config.httpPort = 0;
  config.httpsPort = 0;
  config.certificateFile = pki.certificateFile;
  config.privateKeyFile = pki.privateKeyFile;
  return config;
}

}  // namespace nsvc::test
