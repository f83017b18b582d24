// Fetching a page's properties from the local service program's fixture
// pages through the web access service and the service's SOCKS5 front:
// every retrieve downloads afresh, an empty page and an unreachable address
// are reported and leave the page's fields as they were.
#include "html_control/HtmlProperties.h"

#include "PageServiceFixture.h"
#include "html_control/WindowVocabulary.h"

namespace {

using application::presentation::UI::HtmlProperties;
using namespace app_elements::window;

class HtmlPropertiesRetrieve : public app_elements::testing::PageServiceFixture {
protected:
  // One retrieve run to its report; the reports counted.
  std::optional<hx::ErrorID> retrieve(const std::string& address, hx::Point center = hx::Point(800, 600))
  {
    std::optional<hx::ErrorID> result;
    int reports = 0;
    properties.retrieve(sl::Url(address), [&](hx::ErrorID error) {
      ++reports;
      result = error;
    }, center);
    EXPECT_TRUE(spinUntil([&] { return reports > 0; })) << address;
    spinFor(50);
    EXPECT_EQ(reports, 1) << address;
    return result;
  }

  HtmlProperties properties;
};

TEST_F(HtmlPropertiesRetrieve, EachRetrieveDownloadsThePageThroughTheTunnelsSocks5Port)
{
  properties.setServiceRepository(registry.get());
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(retrieve(page("splash.html")), hx::NoError);
    EXPECT_EQ(properties.url, page("splash.html"));
    EXPECT_EQ(properties.rect, hx::Rect(650, 525, 950, 675));
    EXPECT_EQ(properties.title, "Willkommen  beim Support");
    EXPECT_EQ(properties.chrome, static_cast<std::uint32_t>(CLOSABLE | TOP_MOST | RESIZABLE));
    EXPECT_EQ(properties.type, "UTILITY");
    EXPECT_TRUE(properties.hasSystemChrome);
    EXPECT_EQ(properties.colorkey, 0xff00ffu);
    EXPECT_EQ(properties.lifetimeMs, 6000u);
    EXPECT_EQ(requestsOf("/splash.html"), static_cast<std::size_t>(round)) << "cache age 0: never from the cache";
  }
  const std::string sessions = service->command(R"({"cmd":"socks.sessions"})");
  EXPECT_NE(sessions.find("127.0.0.1:" + std::to_string(service->port("http"))), std::string::npos) << sessions;
}

TEST_F(HtmlPropertiesRetrieve, AnEmptyPageIsCouldNotReadFileAndChangesNoField)
{
  properties.setServiceRepository(registry.get());
  ASSERT_EQ(retrieve(page("splash.html")), hx::NoError);
  EXPECT_EQ(retrieve(page("empty.html"), hx::Point(0, 0)), hx::hx_CouldNotReadFile);
  EXPECT_EQ(requestsOf("/empty.html"), 1u);
  EXPECT_EQ(properties.rect, hx::Rect(650, 525, 950, 675));
  EXPECT_EQ(properties.title, "Willkommen  beim Support");
  EXPECT_EQ(properties.lifetimeMs, 6000u);
  EXPECT_EQ(properties.chrome, static_cast<std::uint32_t>(CLOSABLE | TOP_MOST | RESIZABLE));
}

TEST_F(HtmlPropertiesRetrieve, AnUnreachableAddressGivesTheServicesErrorUnchanged)
{
  properties.setServiceRepository(registry.get());
  ASSERT_EQ(retrieve(page("splash.html")), hx::NoError);
  const std::optional<hx::ErrorID> direct = refusedPageError();
  ASSERT_TRUE(direct.has_value());
  ASSERT_NE(*direct, hx::NoError);

  EXPECT_EQ(retrieve(cRefusedPage), direct);
  EXPECT_EQ(properties.title, "Willkommen  beim Support");
  EXPECT_EQ(properties.rect, hx::Rect(650, 525, 950, 675));
}

TEST_F(HtmlPropertiesRetrieve, WithoutAWebAccessServiceTheResultIsAnErrorLater)
{
  std::optional<hx::ErrorID> result;
  properties.retrieve(sl::Url(page("splash.html")), [&](hx::ErrorID error) { result = error; }, hx::Point(1, 1));
  EXPECT_FALSE(result) << "reported inside the call";
  ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
  EXPECT_EQ(result, hx::sl_WrongState);
  EXPECT_EQ(requestsOf("/splash.html"), 0u);
}

TEST_F(HtmlPropertiesRetrieve, ADownloadEndingAfterThePropertiesAreGoneReachesNobody)
{
  ASSERT_TRUE(service->command(R"({"cmd":"files.set","path":"/splash.html","delayMs":300})") == R"({"ok":true})");
  int reports = 0;
  {
    HtmlProperties shortLived;
    shortLived.setServiceRepository(registry.get());
    shortLived.retrieve(sl::Url(page("splash.html")), [&](hx::ErrorID) { ++reports; }, hx::Point(1, 1));
    ASSERT_TRUE(spinUntil([&] { return requestsOf("/splash.html") == 1; }));
  }
  spinFor(600);
  EXPECT_EQ(reports, 0);
}

}  // namespace
