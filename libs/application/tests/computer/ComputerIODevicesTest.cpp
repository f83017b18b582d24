// The device policy of a session: what reaches the input control and the
// operating-system service for each sequence of apply and restore, what is
// read back before the first apply and put back at the end, the monitor
// refresh while the screen is black, the log lines with the policies'
// names, and a shutdown after the service layer's release, which has taken
// the input control away.
#include "computer/support/DeviceDoubles.h"
#include "lifetime/ServiceLayer.h"
#include "service/ServiceRepository.h"
#include "support/FreshProcess.h"
#include "support/LogCapture.h"
#include "support/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using application::dm::ComputerIODevicesPolicy;
using namespace application::dm;
using namespace application::testing;

constexpr auto policy = [](int bits) { return static_cast<ComputerIODevicesPolicy>(bits); };

class DevicePolicy : public ::testing::Test {
protected:
  DevicePolicy()
  {
    services.registerType("OS_AbstractionService", SmartPtr<::service::Service>(os.get()));
    devices->input = &input;
    devices->setServiceRepository(&services);
    devices->onCreationDone();
  }
  ~DevicePolicy() override
  {
    if (!devices->isShutdownBegun()) devices->onShutdownBegin();
    main.drain();
  }
  // The state after a step: channels last suppressed, timer, monitor,
  // input listeners.
  std::string state() const
  {
    std::ostringstream text;
    text << "input " << (input.suppressed.empty() ? std::string("-") : std::to_string(input.suppressed.back()))
         << ", timer " << (devices->refreshRunning() ? "on" : "off") << ", monitor "
         << (devices->monitorOn() ? "on" : "off") << ", listeners " << input.listeners();
    return text.str();
  }
  // The policy object's own lines, in order.
  std::vector<std::string> policyLines() const
  {
    std::vector<std::string> found;
    for (const auto& line : log.lines())
      for (const char* part : {"apply", "tryRestore", "Original behaviour: ", "ComputerIOPolicy to set: "}) {
        const auto at = line.text.find(part);
        if (at == std::string::npos) continue;
        std::string text = line.text.substr(at);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
        found.push_back(text);
        break;
      }
    return found;
  }

  MainThreadQueue main;
  ::service::ServiceRepository services;
  SmartPtr<DeviceOs> os{new DeviceOs};
  RecordingInputControl input;
  SmartPtr<DevicesOnRecordingInput> devices{new DevicesOnRecordingInput};
  norvale::testing::LogCapture log;
};

struct Step {
  std::function<void(ComputerIODevicesImpl&)> run;
  std::string state;
};

struct Case {
  const char* name;
  bool wallpaper, effects;  // what the machine shows before
  std::vector<Step> steps;
  std::vector<unsigned> suppressed;
  std::vector<std::string> osCalls;
  std::vector<std::string> lines;
};

const auto apply = [](int bits) { return [bits](ComputerIODevicesImpl& d) { d.apply(policy(bits)); }; };
const auto restore = [](ComputerIODevicesImpl& d) { d.tryRestore(); };
const auto shutdown = [](ComputerIODevicesImpl& d) { d.onShutdownBegin(); };

TEST_F(DevicePolicy, EachSequenceSwitchesAndRestoresWhatWasThereBefore)
{
  const std::string blackOn = "input 3, timer on, monitor off, listeners 2";
  const std::string released = "input 0, timer off, monitor on, listeners 0";
  const Case cases[] = {
      {"black screen, then restore", true, false,
       {{apply(Blackscreen_noInput), blackOn}, {restore, released}},
       {3, 0},
       {"wallpaper on", "effects on", "wallpaper on", "effects off"},
       {"apply", "Original behaviour: unknown ComputerIODevicesPolicy id (33)",
        "ComputerIOPolicy to set: Blackscreen_noInput", "tryRestore",
        "ComputerIOPolicy to set: unknown ComputerIODevicesPolicy id (33)"}},
      {"viewable with the wallpaper off", true, false,
       {{apply(Viewable_noInput | DisableWallpaper), "input 3, timer off, monitor on, listeners 0"}},
       {3},
       {"wallpaper off", "effects on"},
       {"apply", "Original behaviour: unknown ComputerIODevicesPolicy id (33)",
        "ComputerIOPolicy to set: unknown ComputerIODevicesPolicy id (18)"}},
      {"A, B, restore gives the state read before A", false, true,
       {{apply(DisableWallpaper | DisableEffects), released}, {apply(Blackscreen_noInput), blackOn}, {restore, released}},
       {0, 3, 0},
       {"wallpaper off", "effects off", "wallpaper on", "effects on", "wallpaper off", "effects on"},
       {"apply", "Original behaviour: unknown ComputerIODevicesPolicy id (17)",
        "ComputerIOPolicy to set: unknown ComputerIODevicesPolicy id (48)", "apply",
        "ComputerIOPolicy to set: Blackscreen_noInput", "tryRestore",
        "ComputerIOPolicy to set: unknown ComputerIODevicesPolicy id (17)"}},
      {"restore without apply", true, true, {{restore, "input -, timer off, monitor on, listeners 0"}}, {}, {},
       {"tryRestore"}},
      {"black screen twice, restore twice", true, true,
       {{apply(Blackscreen_noInput), blackOn}, {apply(Blackscreen_noInput), blackOn}, {restore, released},
        {restore, released}},
       {3, 3, 0},
       {"wallpaper on", "effects on", "wallpaper on", "effects on", "wallpaper on", "effects on"},
       {"apply", "Original behaviour: IODevicesDefault", "ComputerIOPolicy to set: Blackscreen_noInput", "apply",
        "ComputerIOPolicy to set: Blackscreen_noInput", "tryRestore", "ComputerIOPolicy to set: IODevicesDefault",
        "tryRestore"}},
      {"shutdown restores", false, false,
       {{apply(Blackscreen_noInput | DisableEffects), blackOn}, {shutdown, released}},
       {3, 0},
       {"wallpaper on", "effects off", "wallpaper off", "effects off"},
       {"apply", "Original behaviour: unknown ComputerIODevicesPolicy id (49)",
        "ComputerIOPolicy to set: unknown ComputerIODevicesPolicy id (36)", "tryRestore",
        "ComputerIOPolicy to set: unknown ComputerIODevicesPolicy id (49)"}},
      {"IODevicesDefault alone", false, false, {{apply(IODevicesDefault), released}}, {0},
       {"wallpaper on", "effects on"},
       {"apply", "Original behaviour: unknown ComputerIODevicesPolicy id (49)",
        "ComputerIOPolicy to set: IODevicesDefault"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    input.suppressed.clear();
    os->calls.clear();
    os->wallpaper = c.wallpaper;
    os->effects = c.effects;
    devices = SmartPtr<DevicesOnRecordingInput>(new DevicesOnRecordingInput);
    devices->input = &input;
    devices->setServiceRepository(&services);
    devices->onCreationDone();
    log.take();
    for (const Step& step : c.steps) {
      step.run(*devices);
      main.drain();
      EXPECT_EQ(state(), step.state);
    }
    EXPECT_EQ(input.suppressed, c.suppressed);
    EXPECT_EQ(os->calls, c.osCalls);
    EXPECT_EQ(policyLines(), c.lines);
    if (!devices->isShutdownBegun()) devices->onShutdownBegin();
    main.drain();
  }
}

// The timer's first call comes at once; a second black screen does not
// start it again, and once the monitor is back on the refresh asks nothing.
TEST_F(DevicePolicy, TheMonitorRefreshStartsOnceAndStopsWithTheRestore)
{
  devices->apply(Blackscreen_noInput);
  main.drain();
  EXPECT_EQ(os->inputDesktopQuestions, 1);
  devices->apply(policy(Blackscreen_noInput | DisableWallpaper));
  main.drain();
  EXPECT_EQ(os->inputDesktopQuestions, 1);
  devices->tryRestore();
  main.drain();
  EXPECT_FALSE(devices->refreshRunning());
  EXPECT_EQ(os->inputDesktopQuestions, 1);
}

// The service layer's release deletes the input control before the model
// goes; the shutdown then restores wallpaper and effects without it.
TEST(DevicePolicyAfterRelease, AShutdownAfterTheServiceLayersReleaseRestoresWithoutInputControl)
{
  ::service::testing::inFreshProcess([] {
    // The input control is made before the thread has a queue, as in the
    // program: the release then reaches it at once instead of through a
    // queue nobody runs while the release waits.
    ::service::InitializeServiceLayer();
    ASSERT_NE(::service::remote_control::InputControlLCI::getSingleton(), nullptr);
    MainThreadQueue main;
    ::service::ServiceRepository services;
    const SmartPtr<DeviceOs> os(new DeviceOs);
    services.registerType("OS_AbstractionService", SmartPtr<::service::Service>(os.get()));
    const SmartPtr<ComputerIODevicesImpl> devices(new ComputerIODevicesImpl);
    devices->setServiceRepository(&services);
    devices->onCreationDone();
    devices->apply(policy(Blackscreen_noInput | DisableWallpaper));
    main.drain();
    ASSERT_EQ(::service::remote_control::InputControlLCI::getNumberInstances(), 1);
    ::service::ReleaseServiceLayer();
    ASSERT_EQ(::service::remote_control::InputControlLCI::getSingleton(), nullptr);
    os->calls.clear();
    devices->onShutdownBegin();
    main.drain();
    EXPECT_EQ(os->calls, (std::vector<std::string>{"wallpaper on", "effects off"}));
    EXPECT_TRUE(devices->monitorOn());
    EXPECT_FALSE(devices->refreshRunning());
  });
}

}  // namespace
