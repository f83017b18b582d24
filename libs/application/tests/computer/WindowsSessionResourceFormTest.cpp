// The stored form of the log-on session resource: the fifteen fields as the
// peers read them, the groups each stored version holds, the session number
// widened with its sign, and a copy that knows the ten function names but
// serves none.
#include "computer/support/ResourceWorld.h"
#include "computer/support/StoredResourceForms.h"
#include "domainmodel/values/Url.h"
#include "presentation/JsonMessage.h"
#include "presentation/MessageScopes.h"
#include "startup/VersionInfo.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace application::testing;
using application::dm::WindowsSessionResource;

TEST(SessionResourceForm, EachStoredVersionReadsItsGroupsAndKeepsTheRest)
{
  struct Case {
    const char* version;
    Seen fromNew;
  };
  for (const Case& c : {Case{"1.0", {true, false, false, false, false}}, Case{"1.1", {true, true, false, false, false}},
                        Case{"1.2", {true, true, true, false, false}}, Case{"1.3", {true, true, true, true, false}},
                        Case{"1.4", {true, true, true, true, true}}, Case{"1.5", {true, true, true, true, true}},
                        Case{"0.0.0.0", {true, true, true, true, true}}}) {
    ResourceWorld world;
    const auto copy = world.copy();
    ASSERT_TRUE(copy->fromJsonString(storedForm("1.5", 1, 4), "1.5"));
    ASSERT_TRUE(copy->fromJsonString(storedForm(c.version, 2, 5), c.version)) << c.version;
    const Seen now = seen(*copy, 2);
    const Seen before = seen(*copy, 1);
    EXPECT_TRUE(now.first9) << c.version;
    EXPECT_EQ(now.logonName, c.fromNew.logonName) << c.version;
    EXPECT_EQ(before.logonName, !c.fromNew.logonName) << c.version;
    EXPECT_EQ(now.pointer, c.fromNew.pointer) << c.version;
    EXPECT_EQ(before.pointer, !c.fromNew.pointer) << c.version;
    EXPECT_EQ(now.vncRdp, c.fromNew.vncRdp) << c.version;
    EXPECT_EQ(before.vncRdp, !c.fromNew.vncRdp) << c.version;
    EXPECT_EQ(now.processes, c.fromNew.processes) << c.version;
    EXPECT_EQ(before.processes, !c.fromNew.processes) << c.version;
  }
}

TEST(SessionResourceForm, TheWrittenFormReadsBackIntoAllFifteenFields)
{
  ResourceWorld world;
  const auto first = world.copy();
  ASSERT_TRUE(first->fromJsonString(storedForm("1.5", 3, 6), "1.5"));
  EXPECT_EQ(first->asJsonString(), storedForm("1.5", 3, 6));
  const auto second = world.copy();
  ASSERT_TRUE(second->fromJsonString(first->asJsonString(), "1.5"));
  const Seen all = seen(*second, 3);
  EXPECT_TRUE(all.first9 && all.logonName && all.pointer && all.vncRdp && all.processes);
}

TEST(SessionResourceForm, TheSessionNumberIsWidenedWithItsSignAndReadFromEitherIntegerKind)
{
  ResourceWorld world;
  world.os->own = hx::threading::CurrentSessionId;
  const auto owner = world.owner();
  const std::string json = owner->asJsonString();
  EXPECT_EQ(json.rfind("[[-2,4242,", 0), 0u) << json;
  const auto copy = world.copy();
  ASSERT_TRUE(copy->fromJsonString(json, "1.5"));
  EXPECT_EQ(copy->ownWindowsSessionId(), -2);
  // A writer that wrote the unsigned 64-bit reading.
  std::string unsignedForm = json;
  unsignedForm.replace(2, 2, "18446744073709551614");
  ASSERT_TRUE(copy->fromJsonString(unsignedForm, "1.5"));
  EXPECT_EQ(copy->ownWindowsSessionId(), -2);
}

TEST(SessionResourceForm, ABrokenFormIsRefusedWithoutAThrow)
{
  ResourceWorld world;
  const auto copy = world.copy();
  for (const char* text : {"", "[", "[[1,2]]", "{\"a\":1}", "[[\"x\"]]"})
    EXPECT_FALSE(copy->fromJsonString(text, "1.5")) << text;
}

TEST(SessionResourceForm, ACopyKnowsTheTenNamesButServesNone)
{
  ResourceWorld world;
  const auto copy = world.copy();
  EXPECT_EQ(copy->functionNames(),
            (std::set<std::string>{"runAs", "runAsAttached", "gatherSystemInformation", "reboot", "logoff",
                                   "ctrlAltDel", "enableZUD_afterReboot", "enableZUD_forConsole",
                                   "resolvePathToFTP_Conform", "resolvePath"}));
  hx::ErrorID error = hx::NoError;
  world.rpc->rcv()->invoke(std::string(ResourceWorld::cIdentity) + "::resolvePath", "E9", "[\"/tmp\"]",
                           [](const std::string&) {}, [&](hx::ErrorID code) { error = code; });
  EXPECT_EQ(error, hx::sl_UnknownMethod);
}

}  // namespace
