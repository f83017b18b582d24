// The tool configuration: display names by the system's language, the one
// item of a tool, the lookup that ignores role and version, the item range
// from the tool's version, the ZUD flag and the configuration's own
// repositories.
#include "update/ParseToolConfig.h"

#include "startup/ProductInfo.h"
#include "support/VersionParts.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using service::ParseToolConfig;

using service::testing::parts;

const char* const cConfiguration = R"(
<toolconfig>
  <repositories>
    <repository name="tools" url=" http://tools.example/files "/>
  </repositories>
  <packages>
    <package name="viewer" os="osLinux" role="roleUndefined" version="3" startParams="-v" configFileFilter="*.ini"
             needsZUD="1">
      <item local="$(packagename)/viewer" remote="$(tools)/viewer.zip" minv="1" maxv="2"/>
      <item remote="broken second item"/>
      <displayname><en>Viewer</en><de>Betrachter</de></displayname>
    </package>
    <package name="plain" os="osLinux" needsZUD="0" startParams="-never">
      <displayname><fr>Simple</fr></displayname>
    </package>
    <package name="off" os="osLinux" needsZUD="0"><item local="l" remote="r"/></package>
  </packages>
</toolconfig>)";

SmartPtr<tirem::ToolPackage> find(const ParseToolConfig& config, const std::string& name, hx::ErrorID* error)
{
  tirem::ProductInfo product;
  product.mApplicationName = name;
  product.mOs = "osLinux";
  return config.findPackage(error, product);
}

// The language is read from the environment when Qt first asks for it, so
// each language has a test (a process) of its own.
void useLanguage(const char* locale)
{
  ::setenv("LC_ALL", locale, 1);
  ::setenv("LANG", locale, 1);
}

TEST(ParseToolConfigTest, GermanSystemsGetTheGermanName)
{
  useLanguage("de_DE.UTF-8");
  ASSERT_EQ(QLocale::system().name().toStdString(), "de_DE");
  const ParseToolConfig config(cConfiguration);
  hx::ErrorID error = hx::NoError;
  const SmartPtr<tirem::ToolPackage> viewer = find(config, "viewer", &error);
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->mDisplayName, "Betrachter");
}

TEST(ParseToolConfigTest, OtherLanguagesFallBackToEnglishOrNothing)
{
  useLanguage("fr_FR.UTF-8");
  ASSERT_EQ(QLocale::system().name().toStdString(), "fr_FR");
  const ParseToolConfig config(cConfiguration);
  hx::ErrorID error = hx::NoError;
  EXPECT_EQ(find(config, "viewer", &error)->mDisplayName, "Viewer");
  EXPECT_EQ(find(config, "plain", &error)->mDisplayName, "Simple") << "fr itself when it is there";
  EXPECT_EQ(find(config, "off", &error)->mDisplayName, "");
}

TEST(ParseToolConfigTest, OnlyTheFirstItemCountsAndTheVersionSetsItsRange)
{
  const ParseToolConfig config(cConfiguration);
  hx::ErrorID error = hx::NoError;
  const SmartPtr<tirem::ToolPackage> viewer = find(config, "v*", &error);
  ASSERT_TRUE(viewer);
  EXPECT_EQ(error, hx::NoError) << "the broken second item is never read";
  ASSERT_TRUE(viewer->mItem);
  EXPECT_EQ(viewer->mItem->mLocal, "$(packagename)/viewer");
  EXPECT_EQ(parts(viewer->mItem->mLowerBound), (std::vector<int>{3, 0, 0, 0}));
  EXPECT_EQ(parts(viewer->mItem->mUpperBound), (std::vector<int>{3, 2147483647, 2147483647, 2147483647}));
  EXPECT_EQ(viewer->mItem->mProperties.at("$(tools)"), "http://tools.example/files");
  EXPECT_EQ(viewer->mStartParams, "-v");
  EXPECT_EQ(viewer->mConfigFileFilter, "*.ini");
  EXPECT_TRUE(viewer->mNeedsZUD);
  EXPECT_EQ(viewer->mProduct.mApplicationName, "viewer");
}

TEST(ParseToolConfigTest, RoleAndVersionNeverExcludeATool)
{
  // "viewer" names a role nobody asks for and version 3; the lookup passes
  // both by.
  const ParseToolConfig config(cConfiguration);
  hx::ErrorID error = hx::NoError;
  EXPECT_TRUE(find(config, "viewer", &error));
  EXPECT_EQ(error, hx::NoError);
  tirem::ProductInfo mac;
  mac.mApplicationName = "viewer";
  mac.mOs = "osMacOSx";
  EXPECT_FALSE(config.findPackage(&error, mac)) << "the operating system still counts";
  EXPECT_EQ(error, hx::hx_UpdateInfoNotFound);
}

TEST(ParseToolConfigTest, TheZudFlagAndAToolWithoutItem)
{
  const ParseToolConfig config(cConfiguration);
  hx::ErrorID error = hx::NoError;
  const SmartPtr<tirem::ToolPackage> off = find(config, "off", &error);
  ASSERT_TRUE(off && off->mItem);
  EXPECT_FALSE(off->mNeedsZUD);
  const SmartPtr<tirem::ToolPackage> plain = find(config, "plain", &error);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->mItem);
  EXPECT_EQ(plain->mStartParams, "");
  EXPECT_EQ(plain->mConfigFileFilter, "");
  EXPECT_FALSE(plain->mNeedsZUD);
  EXPECT_EQ(error, hx::NoError);
}

TEST(ParseToolConfigTest, RepositoriesOfTheToolConfigurationOnly)
{
  const ParseToolConfig config(cConfiguration);
  EXPECT_EQ(config.getRepositoryPath("tools"), "http://tools.example/files/");
  const ParseToolConfig update(
      R"(<updateinfo><repositories><repository name="tools" url="http://u.example"/></repositories>
           <packages><package name="viewer"/></packages></updateinfo>)");
  EXPECT_EQ(update.getRepositoryPath("tools"), "") << "an update description is no tool configuration";
  hx::ErrorID error = hx::NoError;
  tirem::ProductInfo product;
  product.mApplicationName = "viewer";
  EXPECT_FALSE(update.findPackage(&error, product));
  EXPECT_EQ(error, hx::hx_UpdateInfoNotFound);
}

TEST(ParseToolConfigTest, MalformedTextFindsNothing)
{
  ParseToolConfig config("<toolconfig><packages>");
  hx::ErrorID error = hx::NoError;
  EXPECT_FALSE(find(config, "*", &error));
  EXPECT_EQ(error, hx::hx_UpdateInfoNotFound);
  EXPECT_EQ(config.init(cConfiguration), 0);
  EXPECT_TRUE(find(config, "viewer", &error));
}

}  // namespace
