#include "unix/BasicService.h"

#include "log/FullLog.h"
#include "support/FakeModuleSource.h"
#include "support/LogCapture.h"
#include "unix/SystemCalls.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <optional>
#include <pwd.h>
#include <regex>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

using norvale::testing::LogCapture;
namespace bs = hx::basic_service;

// Real system calls, except for what a test sets.
class FakeCalls : public hx::platform::SystemCalls {
public:
  FakeCalls() { previous_ = hx::platform::setSystemCalls(this); }
  ~FakeCalls() override { hx::platform::setSystemCalls(previous_); }

  std::optional<std::string> host;
  std::optional<int> resolveError;
  std::optional<int> reverseError;
  bool kernelAnswers = true;
  std::string kernelSystem, kernelRelease;
  int resolveCalls = 0;
  int freeCalls = 0;

  std::string hostName() override { return host ? *host : SystemCalls::hostName(); }
  bool kernelVersion(std::string& system, std::string& release) override
  {
    if (!kernelAnswers)
      return false;
    system = kernelSystem;
    release = kernelRelease;
    return true;
  }
  int getAddressInfo(const char* name, const addrinfo* hints, addrinfo** result) override
  {
    ++resolveCalls;
    return resolveError ? *resolveError : SystemCalls::getAddressInfo(name, hints, result);
  }
  void freeAddressInfo(addrinfo* list) override
  {
    ++freeCalls;
    SystemCalls::freeAddressInfo(list);
  }
  int getNameInfo(const sockaddr* address, socklen_t length, char* text, socklen_t textLength, int flags) override
  {
    return reverseError ? *reverseError : SystemCalls::getNameInfo(address, length, text, textLength, flags);
  }

private:
  hx::platform::SystemCalls* previous_;
};

TEST(BasicService, FixedAnswersOfThisPlatform)
{
  EXPECT_FALSE(bs::IsWindows());
  EXPECT_TRUE(bs::IsUnix());
  EXPECT_TRUE(bs::IsMacOsX());
  EXPECT_FALSE(bs::IsLinux());
  EXPECT_FALSE(bs::IsAtLeastWinNT_Vista());
  EXPECT_TRUE(bs::IsVistaElevated());
  EXPECT_FALSE(bs::IsRunningAsService());
  EXPECT_FALSE(bs::IsRunningAsAdmin());
  EXPECT_EQ(bs::GetStartSession(), 0);
  EXPECT_TRUE(bs::IsSessionActive(3));
  EXPECT_EQ(bs::GetLocaleName(), "en-US");
  EXPECT_EQ(bs::getDefaultBrowserDisplayString(), "Mac Browser");
  EXPECT_EQ(bs::expandEnvironmentStrings("%HOME%/$HOME"), "%HOME%/$HOME");
  EXPECT_EQ(bs::LogOffUser(), hx::sl_GeneralException);
  EXPECT_EQ(bs::LockSession(), hx::sl_GeneralException);
  std::string text = "before";
  bs::GetWindowText(42, text);
  EXPECT_EQ(text, "unknown");
  EXPECT_TRUE(bs::ExtractAuthenticodeCertificates("/bin/sh").empty());
  EXPECT_FALSE(bs::LoadClipboardWithString("x"));
}

TEST(BasicService, HostNameIsCutAtTheFirstDot)
{
  const struct {
    std::string kernel;
    std::string expected;
  } cases[] = {
      {"myhost.example.org", "myhost"},
      {"plain", "plain"},
      {".leading", ""},
      {"", ""},
      {std::string(300, 'h'), std::string(255, 'h')},
  };
  FakeCalls calls;
  for (const auto& c : cases) {
    calls.host = c.kernel;
    EXPECT_EQ(bs::GetHostName(), c.expected) << c.kernel;
  }
}

TEST(BasicService, RealHostNameHasNoDomainPart)
{
  const std::string name = bs::GetHostName();
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(name.find('.'), std::string::npos);
}

TEST(BasicService, LocalAddressResolvesTheShortHostName)
{
  FakeCalls calls;
  calls.host = "localhost.example.org";  // only "localhost" may reach the resolver
  EXPECT_EQ(bs::GetLocalIPAddress(), "127.0.0.1");
  EXPECT_EQ(calls.freeCalls, 1);

  calls.host = "";
  calls.resolveCalls = 0;
  EXPECT_EQ(bs::GetLocalIPAddress(), "");
  EXPECT_EQ(calls.resolveCalls, 0);

  calls.host = "localhost";
  calls.resolveError = EAI_NONAME;
  EXPECT_EQ(bs::GetLocalIPAddress(), "");
}

TEST(BasicService, NumericAddressesResolveToThemselves)
{
  for (const std::string address : {"127.0.0.1", "::1", "2001:db8:1234:5678:9abc:def0:1234:5678"}) {
    std::string resolved = "unchanged";
    EXPECT_TRUE(bs::ResolveDNSName(address, resolved)) << address;
    EXPECT_EQ(resolved, address);
  }
}

TEST(BasicService, LoopbackNameResolves)
{
  std::string resolved;
  ASSERT_TRUE(bs::ResolveDNSName("localhost", resolved));
  EXPECT_TRUE(resolved == "127.0.0.1" || resolved == "::1") << resolved;
}

TEST(BasicService, FailedResolutionIsLoggedOnceAndLeavesTheAddress)
{
  const struct {
    std::string name;
    std::optional<int> resolveError, reverseError;
    std::string line;
    int freed;
  } cases[] = {
      {"nowhere.invalid", EAI_NONAME, std::nullopt,
       "[ConnectionInfoLog] error resolving nowhere.invalid err=" + std::to_string(EAI_NONAME) + "\n", 0},
      {"127.0.0.1", std::nullopt, EAI_FAIL,
       "[ConnectionInfoLog] invalid adress 127.0.0.1 reverse error= " + std::to_string(EAI_FAIL) + "\n", 1},
  };
  for (const auto& c : cases) {
    FakeCalls calls;
    calls.resolveError = c.resolveError;
    calls.reverseError = c.reverseError;
    LogCapture log;
    std::string address = "unchanged";
    EXPECT_FALSE(bs::ResolveDNSName(c.name, address));
    EXPECT_EQ(address, "unchanged");
    EXPECT_EQ(calls.freeCalls, c.freed);  // the address list is released
    const auto lines = log.linesWith("[ConnectionInfoLog]");
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].level, hx::LogProfile);
    const std::string& text = lines[0].text;
    EXPECT_EQ(text.compare(text.size() - std::min(text.size(), c.line.size()), c.line.size(), c.line), 0) << text;
  }
}

TEST(BasicService, OperatingSystemTextTakesThreeReleaseNumbers)
{
  const struct {
    bool answers;
    std::string system, release, expected;
  } cases[] = {
      {true, "Linux", "6.1.0-18-amd64", "Linux 6.1.0"},
      {true, "Linux", "6.18.44-fc-v1782", "Linux 6.18.44"},
      {true, "Linux", "5.10", "Linux 5.10.0"},
      {true, "Linux", "4.19.0.7", "Linux 4.19.0"},
      {true, "Linux", "rc1", "Linux 0.0.0"},
      {true, "Linux", "99999999999999.1.2", "Linux 2147483647.1.2"},
      {false, "", "", "Linux 0.0.0"},
  };
  FakeCalls calls;
  for (const auto& c : cases) {
    calls.kernelAnswers = c.answers;
    calls.kernelSystem = c.system;
    calls.kernelRelease = c.release;
    EXPECT_EQ(bs::getOSDisplayString(), c.expected) << c.release;
  }
}

TEST(BasicService, OperatingSystemTextOfThisMachine)
{
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  const std::string text = bs::getOSDisplayString();
  EXPECT_TRUE(std::regex_match(text, std::regex(std::string(names.sysname) + " [0-9]+\\.[0-9]+\\.[0-9]+"))) << text;
  EXPECT_EQ(std::atoi(text.c_str() + std::string(names.sysname).size() + 1), std::atoi(names.release)) << text;
}

TEST(BasicService, UserNameComesFromThePasswordDatabase)
{
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(bs::GetUserName(), entry->pw_name);
}

TEST(BasicService, UnknownVersionNumbersAreLoggedWithoutSourcePosition)
{
  LogCapture log;
  EXPECT_EQ(bs::VersionMajor(), 0);
  EXPECT_EQ(bs::VersionMinor(), 0);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, hx::LogError);
  EXPECT_EQ(lines[0].text, "VersionMajor not implemented on OSX\n");
  EXPECT_EQ(lines[1].level, hx::LogError);
  EXPECT_EQ(lines[1].text, "VersionMinor not implmeneted on OSX\n");
}

TEST(BasicService, ClipboardIsNotTouchedAndTheGapIsLogged)
{
  LogCapture log;
  EXPECT_FALSE(bs::LoadClipboardWithUtf8String("text"));
  const auto lines = log.linesWith("TODO: LoadClipbaordWithUtf8String, implement me!");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, hx::LogError);
}

TEST(BasicService, VersionInformationCarriesTheFirstNumberOfTheOwnVersion)
{
  const struct {
    std::optional<std::string> shortVersion, buildNumber;
    int expected;
  } cases[] = {
      {"7.1.2", "33", 7},
      {"12", "0", 12},
      {"7.1.2", std::nullopt, 15},  // the fallback version "15.0.0.0"
      {"beta", "4", 4},
  };
  norvale::testing::FakeModuleSource source;
  for (const auto& c : cases) {
    source.shortVersion = c.shortVersion;
    source.buildNumber = c.buildNumber;
    std::string product;
    int a = -1, b = -1, cc = -1, d = -1;
    EXPECT_TRUE(bs::LoadVersionInformation(product, a, b, cc, d, 0));
    EXPECT_EQ(product, "macOsX");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(cc, 0);
    EXPECT_EQ(d, c.expected) << c.shortVersion.value_or("none");

    std::string byName;
    int d2 = -1;
    EXPECT_TRUE(bs::LoadVersionInformationByName(byName, a, b, cc, d2, "anything.dylib"));
    EXPECT_EQ(byName, "macOsX");
    EXPECT_EQ(d2, c.expected);
  }
}

}  // namespace
