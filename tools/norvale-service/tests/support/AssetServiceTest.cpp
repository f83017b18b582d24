#include "AssetServiceTest.h"

#include "TestLineClient.h"

#include <openssl/rand.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <filesystem>
#include <fstream>
#include <random>

namespace nsvc::test {

namespace {
std::string randomHex(std::size_t bytes)
{
  std::string raw(bytes, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(raw.size()));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char c : raw) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}
}  // namespace

AssetServiceTest::AssetServiceTest()
{
  folder_ = (std::filesystem::temp_directory_path() / ("assets-" + randomHex(6))).string();
  std::filesystem::create_directories(folder_ + "/fixture");
  pki_ = makeTestPki(folder_);
  const std::string privateKey = folder_ + "/signing.pem";
  publicKeyFile_ = folder_ + "/signing.pub.pem";
  EXPECT_EQ(runTool({"openssl", "genpkey", "-algorithm", "ed25519", "-out", privateKey}).exitCode, 0);
  EXPECT_EQ(runTool({"openssl", "pkey", "-in", privateKey, "-pubout", "-out", publicKeyFile_}).exitCode, 0);

  config_.httpPort = 0;
  config_.httpsPort = 0;
  config_.certificateFile = pki_.certificateFile;
  config_.privateKeyFile = pki_.privateKeyFile;
  config_.rpcPort = 0;
  config_.webPort = 0;
  config_.socks5Port = 0;
  config_.s3Port = 0;
  config_.fixtureFolder = folder_ + "/fixture";
  config_.signingKeyFile = privateKey;
  config_.s3.accessKey = "AKIA" + randomHex(8);
  config_.s3.secret = randomHex(20);
}

AssetServiceTest::~AssetServiceTest()
{
  service_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void AssetServiceTest::start()
{
  service_ = std::make_unique<nsvc::Service>(config_);
  ASSERT_NO_THROW(service_->start());
}

void AssetServiceTest::writeFixture(const std::string& path, const std::string& bytes)
{
  const std::filesystem::path file = fixturePath(path);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

ToolResult AssetServiceTest::curl(std::uint16_t port, const std::vector<std::string>& arguments)
{
  std::vector<std::string> words{"curl", "-sS", "--max-time", "20", "--connect-to", "::127.0.0.1:" + std::to_string(port)};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return runTool(words);
}

std::string AssetServiceTest::signRequest(const std::string& params)
{
  TestLineClient client(service_->rpcPort());
  return client.ask(R"({"method":"server/s3::sign_request","params":)" + params + R"(,"id":["t",1]})");
}

std::string AssetServiceTest::signedUrl(const std::string& operation, const std::string& key, const std::string& acl)
{
  const std::string pairs = (acl.empty() ? "" : R"(["ACL",")" + acl + R"("],)") + R"(["Bucket",")" +
                            config_.s3.bucket + R"("],["Key",")" + key + R"("])";
  const std::string answer = signRequest(R"([")" + operation + R"(",[)" + pairs + "]]");
  boost::json::error_code error;
  const auto value = boost::json::parse(answer, error);
  if (error || !value.is_object() || !value.as_object().contains("result"))
    return {};
  const auto& result = value.as_object().at("result");
  if (!result.is_array() || result.as_array().size() != 1 || !result.as_array()[0].is_string())
    return {};
  return std::string(result.as_array()[0].as_string());
}

}  // namespace nsvc::test
