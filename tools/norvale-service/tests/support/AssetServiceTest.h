#pragma once
// A test of the web server's files and of the S3 storage: nsvc::Service
// in-process with HTTP, HTTPS (a throw-away authority), rpc, web, SOCKS5
// and S3 listeners, a fixture folder of its own, a fresh Ed25519 key pair
// made with openssl, and a random S3 credential. Tests change config_
// before start().
#include "Service.h"
#include "ServiceConfig.h"
#include "RunTool.h"
#include "TestPki.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nsvc::test {

class AssetServiceTest : public testing::Test {
protected:
  AssetServiceTest();
  ~AssetServiceTest() override;

  void start();
  std::string command(const std::string& line) { return service_->command(line); }
  // Writes `bytes` to the fixture folder under `path` ("update/a.xml").
  void writeFixture(const std::string& path, const std::string& bytes);
  std::string fixturePath(const std::string& path) const { return folder_ + "/fixture/" + path; }

  // curl with the arguments given, every host led to `port`; what
  // "-w" writes comes as output.
  ToolResult curl(std::uint16_t port, const std::vector<std::string>& arguments);
  // The result of "s3::sign_request" with `params`, as the reply text.
  std::string signRequest(const std::string& params);
  // The URL a sign request answers ([url]); empty for any other answer.
  std::string signedUrl(const std::string& operation, const std::string& key, const std::string& acl = {});

  std::string folder_;        // of this test, holds the fixture folder
  std::string publicKeyFile_;  // of the signing key pair
  TestPki pki_;
  nsvc::ServiceConfig config_;
  std::unique_ptr<nsvc::Service> service_;
};

}  // namespace nsvc::test
