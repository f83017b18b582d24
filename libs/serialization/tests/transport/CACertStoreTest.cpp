#include "transport/CACertStore.h"

#include "lifetime/SerializationLifetime.h"
#include "support/ServiceProcess.h"
#include "support/TestPki.h"

#include "TestFolders.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using sl::CACertStore;

std::string contents(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Each test starts from a store without a file, whatever ran before it in
// the process.
class CACertStoreTest : public ::testing::Test {
protected:
  void SetUp() override { CACertStore::onShutdown(LAYER_RELEASE_BEGINS); }
  void TearDown() override { CACertStore::onShutdown(LAYER_RELEASE_BEGINS); }
};

TEST_F(CACertStoreTest, WrittenOnceAndDeletedByTheFirstPhaseOfTheRelease)
{
  const auto pki = nsvc::test::makeTestPki(norvale::testing::testFolder());
  CACertStore::setServiceRootCAFile(pki.caFile);
  std::string first;
  ASSERT_TRUE(CACertStore::getCAFileName(first));
  EXPECT_EQ(first.rfind(".tmp"), first.size() - 4);
  EXPECT_EQ(contents(first), std::string(CACertStore::cGlobalSignRootCA) + contents(pki.caFile));

  // A second call hands out the same file without writing it again.
  std::ofstream(first, std::ios::trunc) << "changed";
  std::string second;
  ASSERT_TRUE(CACertStore::getCAFileName(second));
  EXPECT_EQ(second, first);
  EXPECT_EQ(contents(first), "changed");

  // The end of the release leaves the store alone; its beginning deletes
  // the file, and the next call writes a new one.
  (*sl::getSerializationLifetimeEvent())(LAYER_RELEASE_DONE);
  EXPECT_TRUE(exists(first));
  EXPECT_TRUE(CACertStore::mCertificatesInitialized);
  (*sl::getSerializationLifetimeEvent())(LAYER_RELEASE_BEGINS);
  EXPECT_FALSE(exists(first));
  EXPECT_FALSE(CACertStore::mCertificatesInitialized);
  EXPECT_TRUE(CACertStore::mCertificatesFileName.empty());
  std::string third;
  ASSERT_TRUE(CACertStore::getCAFileName(third));
  EXPECT_NE(third, first);
  EXPECT_TRUE(exists(third));
}

TEST_F(CACertStoreTest, AnUnwritableTemporaryFolderStoresNothing)
{
  const char* saved = std::getenv("TMPDIR");
  const std::string savedText = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", (norvale::testing::testFolder() + "/missing/folder").c_str(), 1);
  std::string name;
  EXPECT_FALSE(CACertStore::getCAFileName(name));
  EXPECT_FALSE(CACertStore::mCertificatesInitialized);
  EXPECT_TRUE(CACertStore::mCertificatesFileName.empty());
  ::setenv("TMPDIR", savedText.c_str(), 1);
  std::string next;
  EXPECT_TRUE(CACertStore::getCAFileName(next));
  EXPECT_NE(next, name);
  EXPECT_TRUE(exists(next));
}

TEST_F(CACertStoreTest, MissingServiceRootLeavesThePublicRootAlone)
{
  CACertStore::setServiceRootCAFile(norvale::testing::testFolder() + "/no-such.pem");
  std::string name;
  ASSERT_TRUE(CACertStore::getCAFileName(name));
  EXPECT_EQ(contents(name), CACertStore::cGlobalSignRootCA);
  CACertStore::setServiceRootCAFile("");
  EXPECT_NE(CACertStore::serviceRootCAFile().find("/Users/Shared/"), std::string::npos);
}

// One HTTPS GET to the service, verified against the bundle.
CURLcode fetchVerified(const nsvc::test::TestPki& serverPki, const std::string& bundle)
{
  nsvc::test::ServiceProcess service(
      NORVALE_SERVICE_EXE,
      {"--cert", serverPki.certificateFile, "--key", serverPki.privateKeyFile, "--https-port", "0"});
  EXPECT_NE(service.port("https"), 0);
  const std::string url = "https://127.0.0.1:" + std::to_string(service.port("https")) + "/";
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_CAINFO, bundle.c_str());
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION,
                   +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return result;
}

TEST_F(CACertStoreTest, HttpsToTheServiceVerifiesAgainstTheBundle)
{
  const auto pki = nsvc::test::makeTestPki(norvale::testing::testFolder());
  const auto stranger = nsvc::test::makeTestPki(norvale::testing::testFolder(), "stranger");
  CACertStore::setServiceRootCAFile(pki.caFile);
  std::string bundle;
  ASSERT_TRUE(CACertStore::getCAFileName(bundle));
  EXPECT_EQ(fetchVerified(pki, bundle), CURLE_OK);
  EXPECT_EQ(fetchVerified(stranger, bundle), CURLE_PEER_FAILED_VERIFICATION);
}

}  // namespace
