// The HTML window over the fixture pages: without a control nothing opens
// and the owner hears only a failed load; with the test control the window
// opens with the page's properties or the fallbacks, hides itself when its
// lifetime ends on the driven clock, and every change reaches the owner
// queued. destroy and destruction stop the timer and close the control.
#include "html_control/HtmlWindow.h"

#include "PageServiceFixture.h"
#include "TestHtmlControl.h"
#include "html_control/WindowVocabulary.h"
#include "log/FullLog.h"
#include "support/LogCapture.h"
#include "support/TimerSupport.h"
#include "TimeTestSupport.h"
#include "time/TimeOutTimer.h"

#include <sstream>
#include <vector>

namespace {

using app_elements::testing::ControlJournal;
using app_elements::testing::TestControlMaker;
using app_elements::testing::TestHtmlControl;
using app_elements::window::HtmlControlLCI;
using application::presentation::UI::HtmlProperties;
using application::presentation::UI::HtmlWindow;
using namespace app_elements::window;

class HtmlWindowTest : public app_elements::testing::PageServiceFixture {
protected:
  static constexpr std::uint32_t cNoLifetime = 0;

  boost::shared_ptr<HtmlWindow> open(const std::string& address, hx::Rect fallbackRect = hx::Rect(1, 2, 30, 40),
                                     unsigned fallbackLifetimeMs = 1000)
  {
    return HtmlWindow::create(
        address, registry.get(), [this](HtmlWindow::HtmlChange change) { heard.push_back(change); }, fallbackRect,
        fallbackLifetimeMs);
  }
  // Runs the event loop until the window's page has been read (or failed).
  bool propertiesArrived(const boost::shared_ptr<HtmlWindow>& window)
  {
    return spinUntil([&] { return !window->properties().type.empty() || !heard.empty(); }) &&
           (spinFor(50), true);
  }
  // The time-outs waiting, by name.
  static std::vector<std::string> waitingTimeOuts()
  {
    std::vector<std::string> names;
    std::lock_guard<const hx::threading::Lockable> hold(hx::time::TimeOutTimer::gTimeOutList);
    for (const auto& entry : hx::time::TimeOutTimer::gTimeOutList) names.push_back(entry.second.name);
    return names;
  }
  // Moves the clock on in steps of at most a second, a tick after each.
  void pass(int ms)
  {
    for (; ms > 0; ms -= 500) {
      clock.advance((ms < 500 ? ms : 500) * 1000);
      layer.serveTick();
    }
  }

  hx::time::testing::FakeWallClock clock;
  hx::testsupport::DrivenLayerTimer layer;
  std::vector<HtmlWindow::HtmlChange> heard;
};

using Changes = std::vector<HtmlWindow::HtmlChange>;

TEST_F(HtmlWindowTest, WithoutAControlNothingOpensAndTheOwnerHearsNothing)
{
  const boost::shared_ptr<HtmlWindow> window = open(page("splash.html"));
  ASSERT_TRUE(propertiesArrived(window));
  EXPECT_EQ(window->lastError(), hx::NoError);
  EXPECT_EQ(window->properties().lifetimeMs, 6000u);
  EXPECT_TRUE(waitingTimeOuts().empty());
  window->show();
  window->hide();
  EXPECT_FALSE(window->isVisible());
  pass(7000);
  spinFor(50);
  EXPECT_TRUE(heard.empty());
}

TEST_F(HtmlWindowTest, AnUnreachablePageIsReportedAs8AndLoggedWithTheErrorsName)
{
  const std::string address = cRefusedPage;
  const std::optional<hx::ErrorID> direct = refusedPageError();
  ASSERT_TRUE(direct.has_value());

  TestControlMaker maker;
  norvale::testing::LogCapture log;
  const boost::shared_ptr<HtmlWindow> window = open(address);
  ASSERT_TRUE(spinUntil([&] { return !heard.empty(); }));
  spinFor(50);
  EXPECT_EQ(heard, Changes{HtmlControlLCI::HTML_LOAD_FAILED});
  EXPECT_EQ(window->lastError(), *direct);
  EXPECT_EQ(maker.made, 0);
  window->show();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(waitingTimeOuts().empty());

  std::ostringstream name;
  name << *direct;
  const auto lines = log.linesWith("could not load ' ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, hx::LogError);
  const std::string& text = lines[0].text;
  EXPECT_EQ(text.substr(text.find("could not load")), "could not load ' " + address + " ' due to: " + name.str() + "\n");
}

TEST_F(HtmlWindowTest, TheControlOpensWithThePagesPropertiesColourKeyAndAddress)
{
  TestControlMaker maker;
  const std::shared_ptr<ControlJournal> journal = maker.journal;
  const boost::shared_ptr<HtmlWindow> window = open(page("splash.html"));
  ASSERT_TRUE(spinUntil([&] { return journal->opens.size() == 1; }));
  spinFor(50);

  EXPECT_EQ(journal->calls, (std::vector<std::string>{"openWindow", "setColorKey", "setUrlRequest"}));
  const ControlJournal::Open& opened = journal->opens[0];
  EXPECT_EQ(opened.title, "Willkommen  beim Support");
  EXPECT_EQ(opened.chrome, static_cast<std::uint32_t>(CLOSABLE | TOP_MOST | RESIZABLE));
  EXPECT_EQ(opened.type, "UTILITY");
  EXPECT_TRUE(opened.systemFrame);
  EXPECT_EQ(opened.reserved, 0u);
  // 300 x 150 around the centre of the screen under the pointer.
  const hx::Point centre = HtmlProperties::splashCenterPos();
  EXPECT_EQ(opened.rect, hx::Rect(centre.x - 150, centre.y - 75, centre.x + 150, centre.y + 75));
  EXPECT_TRUE(opened.activate);
  ASSERT_TRUE(opened.uiThread);
  EXPECT_EQ(opened.uiThread->getNativeId(), app.getHandle()->getNativeId());
  ASSERT_EQ(journal->colorKeys.size(), 1u);
  EXPECT_EQ(journal->colorKeys[0], std::make_pair(0xff00ffu, 0u));
  ASSERT_EQ(journal->requests.size(), 1u);
  ASSERT_TRUE(journal->requests[0]);
  EXPECT_EQ(journal->requests[0]->mUri, page("splash.html"));
  EXPECT_EQ(waitingTimeOuts(), std::vector<std::string>{"createView"});
  EXPECT_TRUE(heard.empty());
}

TEST_F(HtmlWindowTest, AfterTheLifetimeTheFrameHidesAndTheOwnerHears7Queued)
{
  TestControlMaker maker;
  const std::shared_ptr<ControlJournal> journal = maker.journal;
  const boost::shared_ptr<HtmlWindow> window = open(page("splash.html"));
  ASSERT_TRUE(spinUntil([&] { return journal->opens.size() == 1; }));
  window->show();
  EXPECT_TRUE(window->isVisible());

  pass(5999);
  spinFor(50);
  EXPECT_EQ(journal->count("hide"), 0);
  EXPECT_TRUE(heard.empty());
  pass(1);
  // The time-out only queued its call: nothing has happened inside it.
  EXPECT_EQ(journal->count("hide"), 0);
  EXPECT_TRUE(heard.empty());
  ASSERT_TRUE(spinUntil([&] { return !heard.empty(); }));
  EXPECT_EQ(journal->count("hide"), 1);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(waitingTimeOuts().empty());
  pass(10000);
  spinFor(50);
  EXPECT_EQ(heard, Changes{HtmlControlLCI::HTML_LIFETIME_OVER}) << "the timer fires once";
}

TEST_F(HtmlWindowTest, APageWithoutSizeAndLifetimeTakesTheFallbacks)
{
  const struct {
    unsigned fallbackLifetimeMs;
    bool timer;
  } rows[] = {{2500, true}, {cNoLifetime, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fallbackLifetimeMs);
    TestControlMaker maker;
    const std::shared_ptr<ControlJournal> journal = maker.journal;
    heard.clear();
    const hx::Rect fallback(10, 20, 110, 220);
    boost::shared_ptr<HtmlWindow> window = open(page("plain.html"), fallback, row.fallbackLifetimeMs);
    ASSERT_TRUE(spinUntil([&] { return journal->opens.size() == 1; }));
    EXPECT_EQ(journal->opens[0].rect, fallback);
    EXPECT_EQ(journal->opens[0].type, "NORMAL");
    EXPECT_FALSE(journal->opens[0].systemFrame);
    EXPECT_EQ(waitingTimeOuts().size(), row.timer ? 1u : 0u);
    pass(2499);
    spinFor(50);
    EXPECT_TRUE(heard.empty());
    pass(1);
    spinFor(100);
    EXPECT_EQ(heard, row.timer ? Changes{HtmlControlLCI::HTML_LIFETIME_OVER} : Changes{});
    window.reset();
  }
}

TEST_F(HtmlWindowTest, DestroyBeforeTheLifetimeEndsMeansNo7)
{
  TestControlMaker maker;
  const std::shared_ptr<ControlJournal> journal = maker.journal;
  const boost::shared_ptr<HtmlWindow> window = open(page("splash.html"));
  ASSERT_TRUE(spinUntil([&] { return journal->opens.size() == 1; }));
  pass(3000);
  window->destroy();
  EXPECT_EQ(journal->closes, std::vector<bool>{true});
  EXPECT_EQ(journal->live, nullptr) << "the control released itself";
  EXPECT_TRUE(waitingTimeOuts().empty());
  window->show();
  EXPECT_FALSE(window->isVisible());
  pass(5000);
  spinFor(50);
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(journal->count("hide"), 0);
}

TEST_F(HtmlWindowTest, TheControlsOwnChangesReachTheOwnerAfterTheCall)
{
  TestControlMaker maker;
  const std::shared_ptr<ControlJournal> journal = maker.journal;
  const boost::shared_ptr<HtmlWindow> window = open(page("splash.html"));
  ASSERT_TRUE(spinUntil([&] { return journal->opens.size() == 1; }));
  auto* control = static_cast<TestHtmlControl*>(journal->live);
  ASSERT_NE(control, nullptr);
  control->raise(HtmlControlLCI::HTML_READY);
  EXPECT_TRUE(heard.empty()) << "not inside the control's call";
  control->raise(HtmlControlLCI::HTML_REQUEST);
  ASSERT_TRUE(spinUntil([&] { return heard.size() == 2; }));
  EXPECT_EQ(heard, (Changes{HtmlControlLCI::HTML_READY, HtmlControlLCI::HTML_REQUEST}));
  EXPECT_EQ(journal->count("hide"), 0) << "only 7 hides the frame";
}

TEST_F(HtmlWindowTest, DestructionStopsTheTimerClosesTheControlAndDropsTheCallback)
{
  TestControlMaker maker;
  const std::shared_ptr<ControlJournal> journal = maker.journal;
  boost::shared_ptr<HtmlWindow> window = open(page("splash.html"));
  ASSERT_TRUE(spinUntil([&] { return journal->opens.size() == 1; }));
  auto* control = static_cast<TestHtmlControl*>(journal->live);
  ASSERT_NE(control, nullptr);
  control->raise(HtmlControlLCI::HTML_READY);
  window.reset();
  EXPECT_EQ(journal->closes, std::vector<bool>{true});
  EXPECT_EQ(journal->live, nullptr);
  EXPECT_TRUE(waitingTimeOuts().empty());
  pass(7000);
  spinFor(100);
  EXPECT_TRUE(heard.empty()) << "a change still queued reaches no owner";
}

}  // namespace
