#include "transport/CurlWrapper.h"

#include "support/ServiceProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target)
{
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

TEST(CurlWrapper, GetFromTheLocalServiceGivesBodyAndStatus)
{
  nsvc::test::ServiceProcess service(NORVALE_SERVICE_EXE);
  ASSERT_TRUE(service.started());
  ASSERT_EQ(service.command(R"({"cmd":"web.set","path":"/detect.cgi","status":200,"body":"OK 1"})"),
            R"({"ok":true})");
  const std::string url = "http://127.0.0.1:" + std::to_string(service.port("web")) + "/detect.cgi";

  sl::CurlWrapper curl;
  EXPECT_TRUE(curl.needSshNetwork());
  ASSERT_NE(curl.CURL_EASY_INIT(), nullptr);
  std::string body;
  EXPECT_EQ(curl.CURL_EASY_SETOPT(CURLOPT_URL, url.c_str()), CURLE_OK);
  EXPECT_EQ(curl.CURL_EASY_SETOPT(CURLOPT_NOPROXY, "*"), CURLE_OK);
  EXPECT_EQ(curl.CURL_EASY_SETOPT(CURLOPT_WRITEFUNCTION, &collect), CURLE_OK);
  EXPECT_EQ(curl.CURL_EASY_SETOPT(CURLOPT_WRITEDATA, &body), CURLE_OK);
  EXPECT_EQ(curl.CURL_EASY_SETOPT(CURLOPT_TIMEOUT, 10L), CURLE_OK);
  curl_slist* headers = curl.CURL_SLIST_APPEND(nullptr, "X-Probe: 1");
  ASSERT_NE(headers, nullptr);
  EXPECT_EQ(curl.CURL_EASY_SETOPT(CURLOPT_HTTPHEADER, headers), CURLE_OK);
  EXPECT_EQ(curl.CURL_EASY_PERFORM(), CURLE_OK);
  long status = 0;
  EXPECT_EQ(curl.CURL_EASY_GETINFO(CURLINFO_RESPONSE_CODE, &status), CURLE_OK);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "OK 1");
  curl.CURL_SLIST_FREE_ALL(headers);
  curl.CURL_EASY_CLEANUP();
  // Without a handle libcurl refuses the transfer instead of running one.
  EXPECT_NE(curl.CURL_EASY_PERFORM(), CURLE_OK);

  EXPECT_NE(service.command(R"({"cmd":"web.fetches","path":"/detect.cgi"})").find("1"), std::string::npos);
}

}  // namespace
