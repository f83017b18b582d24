#include "startup/ComponentInfo.h"
#include "startup/ProductInfo.h"
#include "startup/TiremEnums.h"

#include "ProductEnums.h"
#include "TextConversion.h"
#include "io/Path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using tirem::ProductInfo;

template <typename E>
std::string printed(E value)
{
  std::ostringstream os;
  os << value;
  return os.str();
}

TEST(TiremEnums, PrintByNameAndUnknownValuesByNumber)
{
  const std::pair<std::string, std::string> cases[] = {
      {printed(tirem::osWin32), "osWin32"},
      {printed(tirem::osLinux), "osLinux"},
      {printed(static_cast<tirem::_OS>(-5)), "unknown _OS id (-5)"},
      {printed(tirem::dontCare), "dontCare"},
      {printed(static_cast<tirem::FLAVOUR>(3)), "unknown FLAVOUR id (3)"},
      {printed(tirem::demandDontCare), "demandDontCare"},
      {printed(static_cast<tirem::DEMAND>(7)), "unknown DEMAND id (7)"},
      {printed(tirem::begin_custom_components), "begin_custom_components"},
      {printed(static_cast<tirem::COMPONENT>(3)), "unknown COMPONENT id (3)"},
      {printed(tirem::roleDontCare), "roleDontCare"},
      {printed(static_cast<tirem::COMPONENT_ROLE>(10)), "unknown COMPONENT_ROLE id (10)"},
      {hx::toString(tirem::osMacOSx), "osMacOSx"},
      {hx::toString(tirem::debug), "debug"},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

TEST(TiremEnums, ParseExactNamesOnly)
{
  tirem::_OS os = tirem::osWin32;
  std::istringstream linux_("osLinux");
  linux_ >> os;
  EXPECT_FALSE(linux_.fail());
  EXPECT_EQ(os, 2);

  std::istringstream lower("osmacosx");
  lower >> os;
  EXPECT_TRUE(lower.fail());
  EXPECT_EQ(os, tirem::osLinux);

  tirem::COMPONENT component = tirem::unknown;
  std::istringstream words("logging tirem_app 4");
  words >> component;
  EXPECT_EQ(component, tirem::logging);
  words >> component;
  EXPECT_EQ(component, tirem::tirem_app);
  words >> component;  // numbers are no names
  EXPECT_TRUE(words.fail());
  EXPECT_EQ(component, tirem::tirem_app);

  tirem::FLAVOUR flavour = tirem::debug;
  std::istringstream("release") >> flavour;
  EXPECT_EQ(flavour, tirem::release);
  tirem::DEMAND demand = tirem::undefined;
  std::istringstream("future") >> demand;
  EXPECT_EQ(demand, tirem::future);
  tirem::COMPONENT_ROLE role = tirem::guest;
  std::istringstream("unittest") >> role;
  EXPECT_EQ(role, tirem::unittest);
}

TEST(TiremEnums, SetupRoleOfAProductRole)
{
  const std::pair<tirem::COMPONENT_ROLE, tirem::COMPONENT_ROLE> cases[] = {
      {tirem::guest, tirem::guestSetup},
      {tirem::remoteHost, tirem::remoteHostSetup},
      {tirem::host, tirem::hostSetup},
      {tirem::flashRuntime, tirem::flashRuntime},
      {tirem::hostSetup, tirem::hostSetup},
      {tirem::roleUndefined, tirem::roleUndefined},
  };
  for (const auto& [role, setup] : cases) EXPECT_EQ(tirem::setupRoleFromProductRole(role), setup) << role;
  EXPECT_EQ(tirem::currentOS(), tirem::osLinux);
  EXPECT_EQ(tirem::currentFlavour(), tirem::release);
  EXPECT_EQ(ProductInfo::currentFlavour(), tirem::release);
}

TEST(ProductInfo, EveryConstructionNamesThisSystem)
{
  const ProductInfo fromNames("acme", "tool", tirem::debug, "http://u/description.xml");
  EXPECT_EQ(fromNames.getApplicationName(), "acme.tool");
  EXPECT_EQ(fromNames.mOs, "osLinux");
  EXPECT_EQ(fromNames.mFlavour, "debug");
  EXPECT_EQ(fromNames.mDemand, "undefined");
  EXPECT_EQ(fromNames.mUpdateInfo, "http://u/description.xml");

  const ProductInfo withDemand("app", tirem::dontCare, tirem::immediately, "");
  EXPECT_EQ(withDemand.mApplicationName, "app");
  EXPECT_EQ(withDemand.mOs, "osLinux");
  EXPECT_EQ(withDemand.mFlavour, "dontCare");
  EXPECT_EQ(withDemand.mDemand, "immediately");

  ProductInfo product("app", tirem::debug, "u");
  EXPECT_EQ(product.mDemand, "undefined");
  product.init("other", "v");
  EXPECT_EQ(product.mApplicationName, "other");
  EXPECT_EQ(product.mFlavour, "release");
  EXPECT_EQ(product.mDemand, "undefined");
  EXPECT_EQ(product.mUpdateInfo, "v");
  product.init("third", tirem::future, "w");
  EXPECT_EQ(product.mFlavour, "release");
  EXPECT_EQ(product.mDemand, "future");
  product.setDemand(static_cast<tirem::DEMAND>(7));
  EXPECT_EQ(product.mDemand, "unknown DEMAND id (7)");
  product.setOs("osWin32");
  product.setFlavour("f");
  product.setDemand("d");
  product.setApplicationName("n");
  EXPECT_EQ(product.mOs, "osWin32");
  EXPECT_EQ(product.mFlavour, "f");
  EXPECT_EQ(product.mDemand, "d");
  EXPECT_EQ(product.getApplicationName(), "n");
  EXPECT_EQ(ProductInfo::createApplicationName("", ""), ".");
}

TEST(ProductInfo, EqualsTreatsEmptyTextsAsAnyAndIsCaseSensitive)
{
  const ProductInfo product("acme.tool", tirem::release, tirem::undefined, "");
  struct Case {
    const char* name;
    const char* os;
    const char* flavour;
    const char* demand;
    bool equal;
  };
  const Case cases[] = {
      {"acme.tool", "osLinux", "release", "undefined", true},
      {"acme.tool", "osLinux", "", "undefined", true},
      {"", "", "", "", true},
      {"acme.tool", "osLinux", "Release", "undefined", false},
      {"ACME.tool", "osLinux", "release", "undefined", false},
      {"acme.tool", "osMacOSx", "release", "undefined", false},
      {"acme.tool", "osLinux", "release", "future", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(product.equals(c.name, c.os, c.flavour, c.demand), c.equal)
        << c.name << "/" << c.os << "/" << c.flavour << "/" << c.demand;
  }
  EXPECT_TRUE(product.equals("acme.tool", "osLinux", "release"));
  EXPECT_FALSE(product.equals("acme.tool", "osLinux", "debug"));

  // A product with an empty text matches any value there.
  ProductInfo anyName("", tirem::debug, "");
  EXPECT_TRUE(anyName.equals("whatever", "osLinux", "debug"));
  anyName.setFlavour("");
  EXPECT_TRUE(anyName.equals("whatever", "osLinux", "release", "undefined"));
}

TEST(ProductInfo, MergeReplacesOnlyByTextsGiven)
{
  ProductInfo product("a.b", tirem::debug, "u");
  product.merge("", "", "");
  EXPECT_EQ(product.mApplicationName, "a.b");
  EXPECT_EQ(product.mOs, "osLinux");
  EXPECT_EQ(product.mFlavour, "debug");
  product.merge("c.d", "", "release");
  EXPECT_EQ(product.mApplicationName, "c.d");
  EXPECT_EQ(product.mOs, "osLinux");
  EXPECT_EQ(product.mFlavour, "release");
  EXPECT_EQ(product.mUpdateInfo, "u");

  std::string destination = "kept";
  tirem::ccSet(&destination, "");
  EXPECT_EQ(destination, "kept");
  tirem::ccSet(&destination, "new");
  EXPECT_EQ(destination, "new");
  tirem::ccSet(nullptr, "ignored");
}

// The roots under the folders of the running test.
class ProductFolders : public ::testing::Test {
protected:
  void SetUp() override
  {
    hx::io::Path::Init();
    mShared = std::string(std::getenv("NORVALE_ROOT")) + "/Users/Shared/";
    mHome = std::string(std::getenv("HOME")) + "/";
  }
  static void makeFile(const std::string& path)
  {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
  }

  std::string mShared;
  std::string mHome;
};

TEST_F(ProductFolders, RootsLieInTheWellKnownFolders)
{
  EXPECT_EQ(ProductInfo::getGlobalRoot(), mShared + "norvale Software AG/tirem/");
  EXPECT_EQ(ProductInfo::getUserRoot(), mHome + "norvale Software AG/tirem/");
  EXPECT_EQ(ProductInfo::getToolsRoot(), mShared + "norvale Software AG/tools");
  // The process counts as elevated on this platform.
  EXPECT_EQ(ProductInfo::getRepositoryRoot(), ProductInfo::getGlobalRoot());
}

TEST_F(ProductFolders, RepositoryLocationsByKind)
{
  const ProductInfo product("a", tirem::release, "");
  const std::string root = ProductInfo::getRepositoryRoot();
  const tirem::VersionInfo version("15.0.0.1");
  struct Case {
    tirem::COMPONENT kind;
    tirem::VersionInfo version;
    std::string location;
  };
  const Case cases[] = {
      {tirem::tirem_app, version, root + "Common/tirem_app/release/15.0.0.1/"},
      {tirem::flashplayer, version, root + "Common/flashplayer/release/15.0.0.1/"},
      {tirem::artifacts, version, root + "a/artifacts/release/15.0.0.1/"},
      {tirem::logging, version, root + "Logs/"},
      {tirem::logging, tirem::VersionInfo("*"), root + "Logs/"},
      {tirem::setup, tirem::VersionInfo("*"), root + "a/setup/release/*/"},
      {static_cast<tirem::COMPONENT>(3), version, root + "a/unknown COMPONENT id (3)/release/15.0.0.1/"},
  };
  for (const Case& c : cases) {
    tirem::ComponentInfo component;
    component.mComponent = c.kind;
    component.mVersion = c.version;
    EXPECT_EQ(product.getRepositoryLocation(component), c.location) << c.kind;
  }
  tirem::ComponentInfo artifacts;
  artifacts.mComponent = tirem::artifacts;
  EXPECT_EQ(ProductInfo::getRepositoryLocationWoVersion("p", "debug", artifacts, "/r/"), "/r/p/artifacts/debug/");
}

TEST_F(ProductFolders, ExpandsTheToolFolderPlaceholder)
{
  const std::string tools = ProductInfo::getToolsRoot();
  EXPECT_EQ(ProductInfo::expandTiremPath(std::string(norvale::ToolDirectory) + "/vnc.sh"), tools + "/vnc.sh");
  EXPECT_EQ(ProductInfo::expandTiremPath("%tool_directory%/a:%tool_directory%"), tools + "/a:" + tools);
  EXPECT_EQ(ProductInfo::expandTiremPath("%TOOL_DIRECTORY%/a"), "%TOOL_DIRECTORY%/a");
  EXPECT_EQ(ProductInfo::expandTiremPath("/opt/x/%current_tool_directory%"), "/opt/x/%current_tool_directory%");
}

TEST_F(ProductFolders, ClearRepositoryRemovesBothRootsAndKeepsTheFirstError)
{
  const std::string global = ProductInfo::getGlobalRoot();
  const std::string user = ProductInfo::getUserRoot();
  makeFile(global + "Common/tirem_app/release/1.0.0.0/client");
  makeFile(user + "a/artifacts/debug/1.0.0.0/x");
  EXPECT_EQ(ProductInfo::clearRepository(), hx::NoError);
  EXPECT_FALSE(fs::exists(global));
  EXPECT_FALSE(fs::exists(user));
  EXPECT_TRUE(fs::exists(mShared));
  // Nothing left to remove is no error.
  EXPECT_EQ(ProductInfo::clearRepository(), hx::NoError);

  // A file in place of the global root fails its removal; the user root is
  // still removed.
  makeFile(global.substr(0, global.size() - 1));
  makeFile(user + "x");
  EXPECT_EQ(ProductInfo::clearRepository(), hx::hx_IsNoDirectory);
  EXPECT_FALSE(fs::exists(user));

  // Both fail: the first error stays.
  std::string deep = user;
  for (int level = 0; level < 40; ++level) deep += "d/";
  makeFile(deep + "x");
  EXPECT_EQ(ProductInfo::clearRepository(), hx::hx_IsNoDirectory);
  fs::remove(global.substr(0, global.size() - 1));
  const hx::ErrorID second = ProductInfo::clearRepository();
  EXPECT_NE(second, hx::NoError);
  EXPECT_NE(second, hx::hx_IsNoDirectory);
}

TEST_F(ProductFolders, ClearRepositoryOfOneProductRemovesOnlyItsArtifacts)
{
  const std::string global = ProductInfo::getGlobalRoot();
  const std::string user = ProductInfo::getUserRoot();
  for (const std::string& root : {global, user}) {
    for (const char* flavour : {"debug", "release", "dontCare"}) makeFile(root + "a/artifacts/" + flavour + "/1/f");
    makeFile(root + "a/setup/release/1/keep");
    makeFile(root + "b/artifacts/release/1/keep");
    makeFile(root + "Common/tirem_app/release/1/keep");
  }
  const ProductInfo product("a", tirem::debug, tirem::future, "u");
  EXPECT_EQ(ProductInfo::clearRepository(product), hx::NoError);
  for (const std::string& root : {global, user}) {
    EXPECT_FALSE(fs::exists(root + "a/artifacts/debug"));
    EXPECT_FALSE(fs::exists(root + "a/artifacts/release"));
    EXPECT_FALSE(fs::exists(root + "a/artifacts/dontCare"));
    EXPECT_TRUE(fs::exists(root + "a/setup/release/1/keep"));
    EXPECT_TRUE(fs::exists(root + "b/artifacts/release/1/keep"));
    EXPECT_TRUE(fs::exists(root + "Common/tirem_app/release/1/keep"));
  }

  // The first failed removal decides; the others still run.
  makeFile(global + "a/artifacts/release");
  std::string deep = user + "a/artifacts/dontCare/";
  for (int level = 0; level < 40; ++level) deep += "d/";
  makeFile(deep + "x");
  makeFile(user + "a/artifacts/debug/1/f");
  EXPECT_EQ(ProductInfo::clearRepository(product), hx::hx_IsNoDirectory);
  EXPECT_FALSE(fs::exists(user + "a/artifacts/debug"));
}

}  // namespace
