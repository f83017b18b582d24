// How the helper ends: "stop", the end of its input and SIGTERM with status
// 0 and its port closed; the loss of the display with a non-zero status.
#include "support/VncTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace nvnc::test {
namespace {

bool listens(int port)
{
  const auto sockets = listeningSockets(false);
  return std::find(sockets.begin(), sockets.end(), "127.0.0.1:" + std::to_string(port)) != sockets.end();
}

TEST(Ending, StopEndOfInputAndSigtermEndWithStatusZero)
{
  ASSERT_TRUE(Xvfb::get().ready());
  struct Case {
    const char* name;
    void (*end)(HelperProcess&);
  };
  const Case cases[] = {
      {"stop", [](HelperProcess& h) { h.write("clip:100x100+0+0\nstop\n"); }},
      {"end of input", [](HelperProcess& h) { h.closeInput(); }},
      {"SIGTERM", [](HelperProcess& h) { h.signal(SIGTERM); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HelperProcess helper;
    ASSERT_TRUE(helper.startListening({"-interactive"}));
    // With a viewer on, so that ending has something to close.
    Viewer viewer;
    ASSERT_TRUE(viewer.connect(helper.port(), HelperProcess::kPassword));
    c.end(helper);
    EXPECT_EQ(helper.wait(), 0) << helper.errorOutput();
    EXPECT_FALSE(listens(helper.port()));
    EXPECT_TRUE(eventually([&] { return !viewer.alive(); }));
  }
}

TEST(Ending, UnderWatchrunStopAndSigtermEndItWithStatusZero)
{
  ASSERT_TRUE(Xvfb::get().ready());
  struct Case {
    const char* name;
    void (*end)(HelperProcess&);
  };
  const Case cases[] = {
      {"stop", [](HelperProcess& h) { h.write("stop\n"); }},
      {"SIGTERM to watchrun", [](HelperProcess& h) { h.signal(SIGTERM); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HelperProcess helper;
    helper.underWatchrun();
    ASSERT_TRUE(helper.startListening({"-interactive"})) << helper.errorOutput();
    Viewer viewer;
    ASSERT_TRUE(viewer.connect(helper.port(), HelperProcess::kPassword));
    c.end(helper);
    // watchrun ends with the helper, with its status.
    EXPECT_EQ(helper.wait(), 0) << helper.errorOutput();
    EXPECT_FALSE(listens(helper.port()));
  }
}

TEST(Ending, TheLossOfTheDisplayEndsItWithAnError)
{
  Xvfb& xvfb = Xvfb::get();
  ASSERT_TRUE(xvfb.ready());
  HelperProcess helper;
  ASSERT_TRUE(helper.startListening({"-interactive"}));
  xvfb.kill();
  const int status = helper.wait();
  EXPECT_NE(status, 0);
  EXPECT_NE(status, -1);
  EXPECT_NE(helper.errorOutput().find("the display went away"), std::string::npos) << helper.errorOutput();
}

}  // namespace
}  // namespace nvnc::test
