#include "transport/detection/unix/OsSpecificDetectInternetSettings.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Restores both variables at the end.
class ProxyEnvironment {
public:
  ProxyEnvironment()
  {
    for (int i = 0; i < 2; ++i) {
      const char* value = std::getenv(cNames[i]);
      mSaved[i] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
      ::unsetenv(cNames[i]);
    }
  }
  ~ProxyEnvironment()
  {
    for (int i = 0; i < 2; ++i) {
      if (mSaved[i]) ::setenv(cNames[i], mSaved[i]->c_str(), 1);
      else ::unsetenv(cNames[i]);
    }
  }

private:
  static constexpr const char* cNames[2] = {"http_proxy", "HTTP_PROXY"};
  std::optional<std::string> mSaved[2];
};

TEST(EnvironmentProxySource, ReadsTheHttpProxyVariable)
{
  const struct {
    const char* lower;  // null: unset
    const char* upper;
    bool result;
    const char* host;  // "~" stands for untouched
    const char* port;
    const char* user;
    const char* password;
    const char* logLine;  // "" for none
    int logLevel;
  } cases[] = {
      {nullptr, nullptr, false, "~", "~", "~", "~", "", 0},
      {"", nullptr, false, "~", "~", "~", "~", "", 0},
      {"proxy:3128", nullptr, true, "proxy", "3128", "~", "~", "Could not fetch Proxy Username / Password", 4},
      {"http://u%40x:p%3Aw@proxy:3128/", nullptr, true, "proxy", "3128", "u@x", "p:w", "", 0},
      {"http://proxy", nullptr, false, "proxy", "~", "~", "~", "", 0},
      {"http://proxy:31x8", nullptr, false, "~", "~", "~", "~", "Fetching Proxy Information failed", 1},
      {"socks5://proxy:1080", nullptr, false, "~", "~", "~", "~", "Fetching Proxy Information failed", 1},
      {"http://u%4:w@proxy:3128", nullptr, false, "~", "~", "~", "~", "Fetching Proxy Information failed", 1},
      // The upper-case variable when the lower-case one is missing or empty.
      {nullptr, "http://[::1]:8080", true, "::1", "8080", "~", "~", "Could not fetch Proxy Username / Password", 4},
      {"", "http://a:b@up:81", true, "up", "81", "a", "b", "", 0},
      {"low:1", "http://a:b@up:81", true, "low", "1", "~", "~", "Could not fetch Proxy Username / Password", 4},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.lower ? c.lower : "(unset)") + " / " + (c.upper ? c.upper : "(unset)");
    ProxyEnvironment environment;
    if (c.lower) ::setenv("http_proxy", c.lower, 1);
    if (c.upper) ::setenv("HTTP_PROXY", c.upper, 1);
    std::string host = "~", port = "~", user = "~", password = "~";
    norvale::testing::LogCapture log;
    sl::OsSpecificDetectInternetSettings source;
    EXPECT_EQ(source.detectProxyFromOsSettings(host, port, user, password), c.result) << label;
    EXPECT_EQ(host, c.host) << label;
    EXPECT_EQ(port, c.port) << label;
    EXPECT_EQ(user, c.user) << label;
    EXPECT_EQ(password, c.password) << label;
    const auto lines = log.lines();
    if (*c.logLine == '\0') {
      EXPECT_TRUE(lines.empty()) << label << ": " << (lines.empty() ? "" : lines.front().text);
    } else {
      ASSERT_EQ(lines.size(), 1u) << label;
      EXPECT_NE(lines.front().text.find(c.logLine), std::string::npos) << label;
      EXPECT_EQ(lines.front().level, c.logLevel) << label;
    }
  }
}

TEST(EnvironmentProxySource, TheOtherOperationsHaveFixedAnswers)
{
  sl::OsSpecificDetectInternetSettings source;
  unsigned long flags = 0;
  EXPECT_TRUE(source.GetInternetConnectionState(flags));
  EXPECT_EQ(flags, 66u);
  std::string host = "~", port = "~", user = "~", domain = "~";
  EXPECT_FALSE(source.findProxyByPac("http://server/", host, port));
  EXPECT_EQ(host + port, "~~");
  char location[16] = "~";
  EXPECT_FALSE(source.getPACFileLocationFromRegistry(location));
  EXPECT_FALSE(source.GetCurrentUserAndDomain(user, domain));
  EXPECT_EQ(user + domain, "~~");
  EXPECT_FALSE(source.DialUpInternet());
}

}  // namespace
