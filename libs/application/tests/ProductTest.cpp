#include "domainmodel/product/ProductRole.h"
#include "domainmodel/product/ProductVersion.h"
#include "domainmodel/values/ModelEnumerations.h"
#include "support/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace application::dm;
using application::testing::MainThreadQueue;

TEST(ProductRole, DefaultsAndQueries)
{
  MainThreadQueue main;
  ProductRole role;
  EXPECT_EQ(role.getBehaviour(), LocalObject);
  EXPECT_EQ(role.getType(), "ProductRole");
  EXPECT_EQ(role.getVersion(), "1.0");
  EXPECT_EQ(role.role(), tirem::roleUndefined);
  EXPECT_EQ(role.privilege(), norvale::UNDEFINED_PRIVILEGE_MODE);
  EXPECT_TRUE(role.isInstalledMode());
  EXPECT_FALSE(role.isUSBMode());
  EXPECT_FALSE(role.isWebMode());
  EXPECT_FALSE(role.isInteractiveMode());
  role.onCreationDone();
  EXPECT_TRUE(role.isLive());
}

TEST(ProductRole, SetupRoleMapsTheThreeProductRoles)
{
  MainThreadQueue main;
  const std::vector<std::pair<tirem::COMPONENT_ROLE, tirem::COMPONENT_ROLE>> cases = {
      {tirem::guest, tirem::guestSetup},       {tirem::remoteHost, tirem::remoteHostSetup},
      {tirem::host, tirem::hostSetup},         {tirem::hostSetup, tirem::hostSetup},
      {tirem::unittest, tirem::unittest},      {tirem::roleUndefined, tirem::roleUndefined},
      {tirem::flashRuntime, tirem::flashRuntime},
  };
  ProductRole role;
  for (const auto& [set, setup] : cases) {
    role.set(set);
    EXPECT_EQ(role.role(), set);
    EXPECT_EQ(role.setupRole(), setup) << set;
  }
}

TEST(ProductRole, InteractiveAndUsageModes)
{
  MainThreadQueue main;
  ProductRole role;
  const std::vector<std::pair<norvale::PrivilegeOfProcess, bool>> privileges = {
      {norvale::STARTED_AS_SERVICE, false},
      {norvale::SHUTDOWN_ALL_INSTANCES, false},
      {norvale::STARTED_BY_SERVICE_AS_INTERACTIVE, true},
      {norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE, false},
      {norvale::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE, false},
      {norvale::STARTED_BY_USER_AS_INTERACTIVE, true},
      {norvale::UNDEFINED_PRIVILEGE_MODE, false},
  };
  for (const auto& [privilege, interactive] : privileges) {
    role.set(privilege);
    EXPECT_EQ(role.privilege(), privilege);
    EXPECT_EQ(role.isInteractiveMode(), interactive) << privilege;
  }
  struct Mode {
    norvale::UsageMode mode;
    bool installed, usb, web;
  };
  const std::vector<Mode> modes = {{norvale::UndefinedUsagemode, true, false, false},
                                   {norvale::FromMemStick, false, true, false},
                                   {norvale::FromInternet, false, false, true},
                                   {norvale::Incognito, false, false, false}};
  for (const Mode& m : modes) {
    role.set(m.mode);
    EXPECT_EQ(role.isInstalledMode(), m.installed) << m.mode;
    EXPECT_EQ(role.isUSBMode(), m.usb) << m.mode;
    EXPECT_EQ(role.isWebMode(), m.web) << m.mode;
  }
}

TEST(ProductVersion, UnsetUntilAVersionIsGiven)
{
  MainThreadQueue main;
  ProductVersion version;
  EXPECT_EQ(version.getType(), "ProductVersion");
  EXPECT_EQ(version.getVersion(), "1.0");
  EXPECT_EQ(version.majorVersion(), -1);
  EXPECT_EQ(static_cast<unsigned>(version.majorVersion()), 0xFFFFFFFFu);
  version.set(tirem::VersionInfo("15.0.3.120"));
  EXPECT_EQ(version.majorVersion(), 15);
  EXPECT_EQ(version.fullVersion().asString(), "15.0.3.120");
}

template <class E>
std::string printed(E value)
{
  std::ostringstream os;
  os << value;
  return os.str();
}

// The value after parsing `text` into a variable holding `start`, and
// whether the stream failed.
template <class E>
std::pair<E, bool> parsed(const std::string& text, E start)
{
  std::istringstream is(text);
  E value = start;
  is >> value;
  return {value, is.fail()};
}

TEST(ModelEnumerations, PrintByName)
{
  EXPECT_EQ(printed(ONLINE), "ONLINE");
  EXPECT_EQ(printed(COUNT), "COUNT");
  EXPECT_EQ(printed(static_cast<CurrentOnlineState>(-1)), "unknown CurrentOnlineState id (-1)");
  EXPECT_EQ(printed(EmptySessionForRemoteAccess_Or_Presentation), "EmptySessionForRemoteAccess_Or_Presentation");
  EXPECT_EQ(printed(static_cast<ReasonOfInquiryCreation>(6)), "unknown ReasonOfInquiryCreation id (6)");
  EXPECT_EQ(printed(Missing_Privileges), "Missing_Privileges");
  EXPECT_EQ(printed(static_cast<UAC_Level_State>(7)), "unknown UAC_Level_State id (7)");
}

TEST(ModelEnumerations, ParseOneWordExactly)
{
  struct Case {
    std::string text;
    CurrentOnlineState want;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"ONLINE", ONLINE, false},
      {"  COUNT", COUNT, false},
      {"NEED_USER_INPUT and more words", NEED_USER_INPUT, false},
      {"online", CONNECTING, true},
      {"ONLINEX", CONNECTING, true},
      {"", CONNECTING, true},
      {"2", CONNECTING, true},
  };
  for (const Case& c : cases) {
    const auto [value, failed] = parsed(c.text, CONNECTING);
    EXPECT_EQ(value, c.want) << "'" << c.text << "'";
    EXPECT_EQ(failed, c.fails) << "'" << c.text << "'";
  }
  EXPECT_EQ(parsed(printed(ONLINE), OFFLINE).first, 2);

  std::istringstream rest("NEED_USER_INPUT ONLINE");
  CurrentOnlineState first = OFFLINE;
  rest >> first;
  std::string next;
  rest >> next;
  EXPECT_EQ(next, "ONLINE");

  EXPECT_EQ(parsed("SessionForRemoteHostAccess", Unknown_Reason), std::make_pair(SessionForRemoteHostAccess, false));
  EXPECT_EQ(parsed("sessionForRemoteHostAccess", ClientCreatedSupportCase),
            std::make_pair(ClientCreatedSupportCase, true));
  EXPECT_EQ(parsed("AdminRights_Active", Levelable_by_Myself), std::make_pair(AdminRights_Active, false));
  EXPECT_EQ(parsed("Admin", SystemRights_Active), std::make_pair(SystemRights_Active, true));
}

}  // namespace
