#include "remote_control/InputControlLCI.h"
#include "remote_control/unix/InputControlLCI_unix.h"

#include "support/FreshProcess.h"
#include "lifetime/ServiceLayer.h"
#include "log/LogTiming.h"
#include "support/XvfbDisplay.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using service::remote_control::InputControlLCI;
using service::remote_control::InputControlLCI_unix;

// Every case changes the layer's process-wide state for good, so each runs
// in a forked child.
using service::testing::inFreshProcess;

std::size_t shutdownPoints()
{
  std::size_t count = 0;
  for (const auto& [text, at] : hx::DumpTimingAsKeyValue("SHUT_DOWN", ""))
    if (text.find(") - InputControlLCI::onShutdown (tid: $") != std::string::npos && text.rfind("  ", 0) == 0) ++count;
  return count;
}

TEST(InputControlLCI, NoObjectBeforeTheServiceLayerStarts)
{
  inFreshProcess([] {
    EXPECT_EQ(InputControlLCI::getSingleton(), nullptr);
    EXPECT_EQ(InputControlLCI::getNumberInstances(), 0);
    EXPECT_EQ(service::getServiceLifetimeEvent()->GetNumberConnectedSlots(), 0u);
  });
}

TEST(InputControlLCI, OneObjectConnectedOnce)
{
  inFreshProcess([] {
    service::InitializeServiceLayer();
    InputControlLCI* first = InputControlLCI::getSingleton();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(InputControlLCI::getSingleton(), first);
    EXPECT_EQ(InputControlLCI_unix::getSingleton_unix(), first);
    EXPECT_NE(dynamic_cast<InputControlLCI_unix*>(first), nullptr);
    EXPECT_EQ(InputControlLCI::getNumberInstances(), 1);
    EXPECT_EQ(service::getServiceLifetimeEvent()->GetNumberConnectedSlots(), 1u);
    // The layer's release deletes it at its first phase.
    EXPECT_EQ(service::ReleaseServiceLayer(), hx::NoError);
    EXPECT_EQ(InputControlLCI::getNumberInstances(), 0);
    EXPECT_EQ(InputControlLCI::getSingleton(), nullptr);
    EXPECT_EQ(shutdownPoints(), 1u);
    EXPECT_EQ(service::getServiceLifetimeEvent()->GetNumberConnectedSlots(), 0u);
  });
}

TEST(InputControlLCI, ShutdownActsOnTheFirstPhaseOnly)
{
  inFreshProcess([] {
    service::InitializeServiceLayer();
    InputControlLCI* object = InputControlLCI::getSingleton();
    ASSERT_NE(object, nullptr);
    object->onShutdown(LAYER_RELEASE_DONE);
    EXPECT_EQ(InputControlLCI::getSingleton(), object);
    EXPECT_EQ(shutdownPoints(), 0u);

    object->onShutdown(LAYER_RELEASE_BEGINS);
    EXPECT_EQ(InputControlLCI::getNumberInstances(), 0);
    EXPECT_EQ(shutdownPoints(), 1u);
    EXPECT_EQ(service::getServiceLifetimeEvent()->GetNumberConnectedSlots(), 0u);

    // A second phase 0, with no singleton left, logs again and deletes nothing.
    InputControlLCI* other = InputControlLCI::create();
    EXPECT_EQ(InputControlLCI::getNumberInstances(), 1);
    other->onShutdown(LAYER_RELEASE_BEGINS);
    EXPECT_EQ(shutdownPoints(), 2u);
    EXPECT_EQ(InputControlLCI::getNumberInstances(), 1);
    delete other;
    EXPECT_EQ(InputControlLCI::getNumberInstances(), 0);
    // The layer is still up: the next request makes a new object.
    EXPECT_NE(InputControlLCI::getSingleton(), nullptr);
    service::ReleaseServiceLayer();
  });
}

TEST(InputControlLCI, AnswersAreNeutral)
{
  inFreshProcess([] {
    service::InitializeServiceLayer();
    InputControlLCI* control = InputControlLCI::getSingleton();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->setSupressedInputChannels(3), 0u);
    EXPECT_EQ(control->getSupressedInputChannels(), 0u);
    hx::Point position(5, 6);
    bool valid = true;
    control->getMousePos(position, valid);
    EXPECT_EQ(position, hx::Point(0, 0));
    EXPECT_FALSE(valid);
    EXPECT_EQ(control->getMouseShape(), service::remote_control::NR_ARROW);
    EXPECT_EQ(control->getMouseModifiers(), service::remote_control::rfbNone);
    // Without a Qt application the hot-key calls do nothing.
    auto* unix = static_cast<InputControlLCI_unix*>(control);
    unix->installEventHandlerForHotKey();
    unix->registerHotKey();
    service::ReleaseServiceLayer();
  });
}

// ---- the F12 hot key on a real X display -----------------------------------

int gHotKeys = 0;
std::vector<bool> gHotKeyValues;
void countHotKey(bool value)
{
  ++gHotKeys;
  gHotKeyValues.push_back(value);
}

// Presses the keys, then brings every event they caused to Qt (a round trip
// to the server, then the event queue) and answers the hot keys counted.
int pressAndCount(norvale::testing::XvfbDisplay& xvfb, std::vector<std::string> keys)
{
  keys.insert(keys.begin(), {"xdotool", "key"});
  EXPECT_TRUE(xvfb.run(keys));
  QGuiApplication::sync();
  QCoreApplication::processEvents();
  return gHotKeys;
}

TEST(InputControlHotKey, F12AloneFiresOncePerPress)
{
  norvale::testing::XvfbDisplay& xvfb = norvale::testing::XvfbDisplay::get();
  ASSERT_TRUE(xvfb.ready());
  inFreshProcess([&xvfb] {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "service_layer_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    service::InitializeServiceLayer();
    auto* control = static_cast<InputControlLCI_unix*>(InputControlLCI::getSingleton());
    ASSERT_NE(control, nullptr);
    control->mHotKeyEvent.connect(&countHotKey);

    EXPECT_EQ(pressAndCount(xvfb, {"F12"}), 0);  // not set up yet
    control->installEventHandlerForHotKey();
    control->registerHotKey();
    EXPECT_EQ(pressAndCount(xvfb, {"F12"}), 1);
    // Neither F11 nor Shift+F12 is the hot key; NumLock does not hide it.
    EXPECT_EQ(pressAndCount(xvfb, {"F11", "shift+F12"}), 1);
    EXPECT_EQ(pressAndCount(xvfb, {"Num_Lock", "F12", "Num_Lock"}), 2);
    EXPECT_EQ(pressAndCount(xvfb, {"F12", "F12"}), 4);
    EXPECT_EQ(gHotKeyValues, std::vector<bool>(4, false));
    service::ReleaseServiceLayer();
  });
}

}  // namespace
