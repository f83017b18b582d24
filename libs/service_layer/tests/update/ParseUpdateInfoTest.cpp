// The update description: which packages match a request, what a resolved
// package holds (items, ranges, macros, dependencies), the repositories, the
// bounded dependency chains and macro expansions, and broken documents.
#include "update/ParseUpdateInfo.h"

#include "LogCapture.h"
#include "TestFolders.h"
#include "io/Path.h"
#include "startup/ComponentInfo.h"
#include "startup/ProductInfo.h"
#include "support/VersionParts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using service::ParseUpdateInfo;
using tirem::VersionInfo;

using service::testing::parts;

ParseUpdateInfo::SearchRange range(const char* highest, const char* lowest)
{
  return {VersionInfo(highest), VersionInfo(lowest)};
}

std::string withPackages(const std::string& packages, const std::string& repositories = "")
{
  return "<updateinfo><repositories>" + repositories + "</repositories><packages>" + packages +
         "</packages></updateinfo>";
}

const ParseUpdateInfo::SearchRange cAnyRange{VersionInfo("*"), VersionInfo("*")};

TEST(ParseUpdateInfoTest, MatchingFollowsOsFlavourRoleAndVersionRange)
{
  struct Row {
    const char* attributes;
    tirem::_OS os;
    tirem::FLAVOUR flavour;
    tirem::COMPONENT_ROLE role;
    ParseUpdateInfo::SearchRange range;
    bool found;
  };
  const char* const top = "15.100000.100000.100000";
  const Row rows[] = {
      {R"(os="osLinux" version="15.0")", tirem::osLinux, tirem::release, tirem::guest, range(top, "15.0.0.0"), true},
      {R"(os="osLinux" version="15.0")", tirem::osLinux, tirem::release, tirem::guest, range(top, "15.0.1.124"), false},
      {R"(os="osLinux" version="15.0")", tirem::osLinux, tirem::release, tirem::guest, range("14.9", "*"), false},
      {R"(os="osLinux" version="*")", tirem::osLinux, tirem::release, tirem::guest, range("3.0", "2.0"), true},
      {R"(os="osLinux" version="1.2.3.4")", tirem::osLinux, tirem::release, tirem::guest, cAnyRange, true},
      {R"(os="osLinux")", tirem::osLinux, tirem::release, tirem::guest, range(top, "15.0.0.0"), false},
      {R"(os="osLinux")", tirem::osLinux, tirem::release, tirem::guest, range(top, "*"), true},
      {R"(version="15")", tirem::osLinux, tirem::release, tirem::guest, cAnyRange, false},
      {R"(version="15")", tirem::osDontCare, tirem::release, tirem::guest, cAnyRange, true},
      {R"(os="osMacOSx")", tirem::osLinux, tirem::release, tirem::guest, cAnyRange, false},
      {R"(os="oslinux")", tirem::osLinux, tirem::release, tirem::guest, cAnyRange, false},
      {R"(os="osLinux" role="guest")", tirem::osLinux, tirem::release, tirem::guest, cAnyRange, true},
      {R"(os="osLinux" flavor="debug")", tirem::osLinux, tirem::release, tirem::guest, cAnyRange, false},
      {R"(os="osLinux" flavor="dontCare")", tirem::osLinux, tirem::release, tirem::guest, cAnyRange, true},
      {R"(os="osLinux" flavor="Release")", tirem::osLinux, tirem::release, tirem::guest, cAnyRange, false},
      {R"(os="osLinux" flavor="Release")", tirem::osLinux, tirem::dontCare, tirem::guest, cAnyRange, true},
      {R"(os="osLinux" role="host")", tirem::osLinux, tirem::release, tirem::guest, cAnyRange, false},
      {R"(os="osLinux" role="host")", tirem::osLinux, tirem::release, tirem::roleDontCare, cAnyRange, true},
      {R"(os=" osLinux " role=" guest " version=" 15.0 ")", tirem::osLinux, tirem::release, tirem::guest,
       range(top, "15.0.0.0"), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attributes);
    // A package without "role" is only found by requests that do not care.
    const std::string attributes = std::string(row.attributes).find("role=") == std::string::npos
                                       ? std::string(row.attributes) + R"( role="guest")"
                                       : std::string(row.attributes);
    const ParseUpdateInfo info(withPackages(R"(<package name="p" )" + attributes + R"(><item local="l" remote="r"/></package>)"));
    hx::ErrorID error = hx::NoError;
    const SmartPtr<tirem::Package> package = info.findPackage(&error, row.os, row.flavour, row.role, row.range);
    EXPECT_EQ(static_cast<bool>(package), row.found);
    EXPECT_EQ(error, row.found ? hx::NoError : hx::hx_UpdateInfoNotFound);
    EXPECT_EQ(info.findPackages(row.os, row.flavour, row.role, row.range).size(), row.found ? 1u : 0u);
  }
}

TEST(ParseUpdateInfoTest, TheFirstMatchWinsWhileFindPackagesReturnsAllInOrder)
{
  const ParseUpdateInfo info(withPackages(R"(
      <package name="other" os="osLinux" role="host"/>
      <package name="first" os="osLinux" role="guest" version="15.1"/>
      <package name="second" os="osLinux" role="guest" version="15.2"/>)"));
  hx::ErrorID error = hx::sl_ValueMissing;
  const SmartPtr<tirem::Package> first = info.findPackage(&error, tirem::osLinux, tirem::release, tirem::guest, cAnyRange);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->mProduct.mApplicationName, "first");
  EXPECT_EQ(error, hx::sl_ValueMissing) << "a found package leaves the error alone";
  const auto all = info.findPackages(tirem::osLinux, tirem::release, tirem::guest, cAnyRange);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->mProduct.mApplicationName, "first");
  EXPECT_EQ(all[1]->mProduct.mApplicationName, "second");

  EXPECT_FALSE(info.findPackage(&error, tirem::osLinux, tirem::release, tirem::hostSetup, cAnyRange));
  EXPECT_EQ(error, hx::hx_UpdateInfoNotFound) << "the lookup by role stores its error";
}

TEST(ParseUpdateInfoTest, TheMainItemTakesItsRangeFromThePackageVersion)
{
  const ParseUpdateInfo info(withPackages(R"(
      <package name="fifteen" os="osLinux" flavor="release" version="15" startParams=" -start ">
        <item local="main" remote="main.zip" minv="1" maxv="2"/>
        <item local="second" remote="second.zip"/>
        <item local="third" remote="third.zip" maxv="2.1"/>
      </package>
      <package name="exact" os="osLinux" version="15.0.1.200"><item local="l" remote="r" minv="3" maxv="4"/></package>
      <package name="bare" os="osLinux"><item local="l" remote="r" minv="3" maxv="4"/></package>
      <package name="empty" os="osLinux" startParams="-never"/>)"));
  hx::ErrorID error = hx::NoError;
  tirem::ProductInfo product;
  product.mApplicationName = "fifteen";
  const SmartPtr<tirem::Package> fifteen = info.findPackage(&error, product);
  ASSERT_TRUE(fifteen);
  EXPECT_EQ(error, hx::NoError);
  ASSERT_EQ(fifteen->mItems.size(), 3u);
  ASSERT_EQ(fifteen->mMainItem, fifteen->mItems[0]);
  EXPECT_EQ(parts(fifteen->mMainItem->mLowerBound), (std::vector<int>{15, 0, 0, 0}));
  EXPECT_EQ(parts(fifteen->mMainItem->mUpperBound), (std::vector<int>{15, 2147483647, 2147483647, 2147483647}));
  EXPECT_TRUE(fifteen->mItems[1]->mLowerBound.isAny());
  EXPECT_TRUE(fifteen->mItems[1]->mUpperBound.isAny());
  EXPECT_EQ(parts(fifteen->mItems[2]->mUpperBound), (std::vector<int>{2, 1, 0, 0}));
  EXPECT_EQ(fifteen->mStartParams, "-start");
  EXPECT_EQ(fifteen->mProduct.mOs, "osLinux");
  EXPECT_EQ(fifteen->mProduct.mFlavour, "release");

  product.mApplicationName = "exact";
  const SmartPtr<tirem::Package> exact = info.findPackage(&error, product);
  ASSERT_TRUE(exact && exact->mMainItem);
  EXPECT_EQ(parts(exact->mMainItem->mLowerBound), (std::vector<int>{15, 0, 1, 200}));
  EXPECT_EQ(parts(exact->mMainItem->mUpperBound), (std::vector<int>{15, 0, 1, 200}));

  product.mApplicationName = "bare";
  const SmartPtr<tirem::Package> bare = info.findPackage(&error, product);
  ASSERT_TRUE(bare && bare->mMainItem);
  EXPECT_EQ(parts(bare->mMainItem->mLowerBound), (std::vector<int>{3, 0, 0, 0})) << "no version keeps the item's own";
  EXPECT_EQ(parts(bare->mMainItem->mUpperBound), (std::vector<int>{4, 0, 0, 0}));
  EXPECT_TRUE(bare->mProduct.mFlavour.empty());

  product.mApplicationName = "empty";
  const SmartPtr<tirem::Package> empty = info.findPackage(&error, product);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->mMainItem);
  EXPECT_TRUE(empty->mItems.empty());
  EXPECT_EQ(empty->mStartParams, "");
  EXPECT_EQ(error, hx::NoError);
}

TEST(ParseUpdateInfoTest, ItemsCarryThePackageMacrosAndReportMissingPaths)
{
  const ParseUpdateInfo info(withPackages(
      R"(<package name="tool" os="osLinux" flavor="release">
           <item local="$(localrepository)/x" remote="$(main)/$(packagename)/$(os)/x.zip"/>
           <item local="" remote="only-remote"/>
           <item remote="no-local"/>
         </package>)",
      R"(<repository name="main" url="http://repo.example/files"/>)"));
  hx::ErrorID error = hx::NoError;
  tirem::ProductInfo product;
  product.mApplicationName = "tool";
  const SmartPtr<tirem::Package> tool = info.findPackage(&error, product);
  ASSERT_TRUE(tool);
  EXPECT_EQ(error, hx::sl_ValueMissing);
  ASSERT_EQ(tool->mItems.size(), 3u) << "items without a path are kept";
  const std::map<std::string, std::string> expected{{"$(main)", "http://repo.example/files"},
                                                    {"$(os)", "osLinux"},
                                                    {"$(flavor)", "release"},
                                                    {"$(packagename)", "tool"}};
  EXPECT_EQ(tool->mItems[0]->mProperties, expected);
  EXPECT_EQ(ParseUpdateInfo::replaceMacros(tool->mItems[0]->mRemote, tool->mItems[0]->mProperties),
            "http://repo.example/files/tool/osLinux/x.zip");
}

TEST(ParseUpdateInfoTest, RepositoriesAsMacrosAndAsPaths)
{
  const ParseUpdateInfo info(withPackages("", R"(
      <repository name="twice" url="http://a.example/repo "/>
      text between
      <mirror name="twice" url="http://b.example/repo"/>
      <repository name=" spaced " url=" http://c.example/ "/>)"));
  ParseUpdateInfo::Macros macros{{"$(spaced)", "kept"}};
  info.embeddedMacros(&macros);
  const ParseUpdateInfo::Macros expected{{"$(twice)", "http://b.example/repo"}, {"$(spaced)", "kept"}};
  EXPECT_EQ(macros, expected) << "the later repository wins; keys present keep their values";
  ParseUpdateInfo::Macros fresh;
  info.embeddedMacros(&fresh);
  EXPECT_EQ(fresh.at("$(spaced)"), "http://c.example/");
  info.embeddedMacros(nullptr);

  EXPECT_EQ(info.getRepositoryPath("twice"), "http://a.example/repo/") << "the first one, trimmed, with a slash";
  EXPECT_EQ(info.getRepositoryPath("spaced"), "") << "names are compared as written";
  EXPECT_EQ(info.getRepositoryPath(" spaced "), "http://c.example/");
  EXPECT_EQ(info.getRepositoryPath("none"), "");
}

TEST(ParseUpdateInfoTest, APrefixDependencyFindsTheFirstFittingPackage)
{
  const ParseUpdateInfo info(withPackages(R"(
      <package name="app" os="osLinux" flavor="release" role="guest">
        <item local="app" remote="app.zip"/>
        <depend_on_package name="lib.*"/>
        <depend_on_package name="missing"/>
      </package>
      <package name="lib.mac" os="osMacOSx" flavor="release"/>
      <package name="lib.debug" os="osLinux" flavor="debug"/>
      <package name="lib.found" os="osLinux" flavor="release" role="host" version="99">
        <item local="lib" remote="lib.zip"/>
      </package>
      <package name="lib.later" os="osLinux"/>)"));
  hx::ErrorID error = hx::NoError;
  const SmartPtr<tirem::Package> app =
      info.findPackage(&error, tirem::osLinux, tirem::release, tirem::guest, cAnyRange);
  ASSERT_TRUE(app);
  ASSERT_EQ(app->mDependencies.size(), 1u);
  EXPECT_EQ(app->mDependencies[0]->mProduct.mApplicationName, "lib.found");
  ASSERT_TRUE(app->mDependencies[0]->mMainItem);
  EXPECT_EQ(error, hx::NoError) << "the lookup by role drops the errors of its dependencies";

  tirem::ProductInfo product;
  product.mApplicationName = "app";
  const SmartPtr<tirem::Package> byName = info.findPackage(&error, product);
  ASSERT_TRUE(byName);
  EXPECT_EQ(byName->mDependencies.size(), 1u);
  EXPECT_EQ(error, hx::hx_UpdateInfoNotFound) << "the missing dependency";
}

// Follows the first dependency of each package down to the end.
std::size_t chainLength(SmartPtr<tirem::Package> package)
{
  std::size_t length = 0;
  for (; package; package = package->mDependencies.empty() ? SmartPtr<tirem::Package>() : package->mDependencies[0])
    ++length;
  return length;
}

TEST(ParseUpdateInfoTest, CyclesAndDeepChainsOfDependenciesAreRefused)
{
  std::string deep;
  for (int i = 0; i < 40; ++i)
    deep += R"(<package name="d)" + std::to_string(i) + R"(" os="osLinux"><depend_on_package name="d)" +
            std::to_string(i + 1) + R"("/></package>)";
  deep += R"(<package name="d40" os="osLinux"/>)";
  // Each level needs the next one twice: 2^21 resolutions without a bound.
  std::string wide;
  for (int i = 0; i < 20; ++i)
    wide += R"(<package name="w)" + std::to_string(i) + R"(" os="osLinux"><depend_on_package name="w)" +
            std::to_string(i + 1) + R"("/><depend_on_package name="w)" + std::to_string(i + 1) +
            R"("/></package>)";
  wide += R"(<package name="w20" os="osLinux"/>)";
  const ParseUpdateInfo info(withPackages(R"(
      <package name="a" os="osLinux"><depend_on_package name="b"/></package>
      <package name="b" os="osLinux"><depend_on_package name="a"/></package>
      <package name="self" os="osLinux"><depend_on_package name="self"/><item local="l" remote="r"/></package>)" +
                                          deep + wide));
  struct Row {
    const char* name;
    std::size_t chain;
  };
  for (const Row& row : {Row{"a", 2}, Row{"self", 1}, Row{"d0", ParseUpdateInfo::cMaxDependencyDepth}}) {
    SCOPED_TRACE(row.name);
    norvale::testing::LogCapture log;
    hx::ErrorID error = hx::NoError;
    tirem::ProductInfo product;
    product.mApplicationName = row.name;
    const SmartPtr<tirem::Package> package = info.findPackage(&error, product);
    ASSERT_TRUE(package);
    EXPECT_EQ(chainLength(package), row.chain);
    EXPECT_EQ(error, hx::hx_UpdateInfoNotFound);
    EXPECT_EQ(log.linesWith("refused").size(), 1u);
  }
  norvale::testing::LogCapture log;
  hx::ErrorID wideError = hx::NoError;
  tirem::ProductInfo widest;
  widest.mApplicationName = "w0";
  const SmartPtr<tirem::Package> w0 = info.findPackage(&wideError, widest);
  ASSERT_TRUE(w0);
  std::size_t packages = 0;
  std::vector<SmartPtr<tirem::Package>> open{w0};
  while (!open.empty()) {
    const SmartPtr<tirem::Package> next = open.back();
    open.pop_back();
    ++packages;
    open.insert(open.end(), next->mDependencies.begin(), next->mDependencies.end());
  }
  EXPECT_EQ(packages, ParseUpdateInfo::cMaxResolvedPackages);
  EXPECT_EQ(wideError, hx::hx_UpdateInfoNotFound);
  EXPECT_EQ(log.linesWith("refused").size(), 1u);

  tirem::ProductInfo shallow;
  shallow.mApplicationName = "d20";
  hx::ErrorID error = hx::NoError;
  EXPECT_EQ(chainLength(info.findPackage(&error, shallow)), 21u) << "a chain within the bound is whole";
  EXPECT_EQ(error, hx::NoError);
}

TEST(ParseUpdateInfoTest, MacroExpansionSettlesOrEndsEmpty)
{
  struct Row {
    const char* text;
    ParseUpdateInfo::Macros macros;
    const char* expected;
    bool logged;
  };
  const Row rows[] = {
      {"$(a)/x", {{"$(a)", "$(b)/1"}, {"$(b)", "B"}}, "B/1/x", false},
      {"$(b)$(a)", {{"$(a)", "A"}, {"$(b)", "$(a)"}}, "AA", false},
      {"plain", {{"$(a)", "A"}}, "plain", false},
      {"$(a)", {{"$(a)", "$(a)"}}, "$(a)", false},
      {"$(a)/x", {{"$(a)", "$(a)y"}}, "", true},
      {"$(a)", {{"$(a)", "$(b)x"}, {"$(b)", "$(a)"}}, "", true},
      {"$(a)", {{"$(a)", "$(a)$(a)"}}, "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    norvale::testing::LogCapture log;
    EXPECT_EQ(ParseUpdateInfo::replaceMacros(row.text, row.macros), row.expected);
    EXPECT_EQ(log.linesWith("does not settle").size(), row.logged ? 1u : 0u);
  }
}

TEST(ParseUpdateInfoTest, BrokenDocumentsFindNothing)
{
  const char* const documents[] = {
      "<updateinfo><packages><package name=\"p\"></packages></updateinfo>",
      "not xml at all",
      "<toolconfig><packages><package name=\"p\"/></packages></toolconfig>",
      "<updateinfo><package name=\"p\"/></updateinfo>",
      "",
  };
  for (const char* text : documents) {
    SCOPED_TRACE(text);
    ParseUpdateInfo info(text);
    hx::ErrorID error = hx::NoError;
    tirem::ProductInfo product;
    product.mApplicationName = "p";
    EXPECT_FALSE(info.findPackage(&error, product));
    EXPECT_EQ(error, hx::hx_UpdateInfoNotFound);
    error = hx::NoError;
    EXPECT_FALSE(info.findPackage(&error, tirem::osDontCare, tirem::dontCare, tirem::roleDontCare, cAnyRange));
    EXPECT_EQ(error, hx::hx_UpdateInfoNotFound);
    EXPECT_TRUE(info.findPackages(tirem::osDontCare, tirem::dontCare, tirem::roleDontCare, cAnyRange).empty());
  }
  ParseUpdateInfo info("<updateinfo><packages><package name=\"p\"/></packages></updateinfo>");
  EXPECT_NE(info.init("<updateinfo>"), 0);
  EXPECT_TRUE(info.findPackages(tirem::osDontCare, tirem::dontCare, tirem::roleDontCare, cAnyRange).empty())
      << "a failed parse leaves no document behind";
}

TEST(ParseUpdateInfoTest, TheFileFormReadsTheWholeFile)
{
  const std::string path = norvale::testing::testFolder() + "/update.xml";
  std::ofstream(path) << withPackages(R"(<package name="from-file" os="osLinux"/>)");
  const ParseUpdateInfo info{hx::io::Path(path, true)};
  EXPECT_EQ(info.findPackages(tirem::osLinux, tirem::release, tirem::roleDontCare, cAnyRange).size(), 1u);
  const ParseUpdateInfo missing{hx::io::Path(path + ".none", true)};
  EXPECT_TRUE(missing.findPackages(tirem::osDontCare, tirem::dontCare, tirem::roleDontCare, cAnyRange).empty());
}

TEST(ParseUpdateInfoTest, ComponentInfoFromUrlOrRepository)
{
  const ParseUpdateInfo info(
      R"(<updateinfo><repositories><repository name="r" url="http://r.example"/></repositories></updateinfo>)");
  const std::string nodes = R"(<x><c url="http://direct/x" repository="r" src="ignored" fileversion="2.5"/>
                                  <c repository="r" src="file.zip"/><c src="file.zip"/></x>)";
  xml::Document document;
  ASSERT_EQ(document.parse(nodes.data(), nodes.size()), 0);
  const xml::Node first = document.node().child("x").child("c");
  struct Row {
    xml::Node node;
    const char* location;
  };
  const Row rows[] = {{first, "http://direct/x"}, {first.next("c"), "http://r.example/file.zip"},
                      {first.next("c").next("c"), ""}, {xml::Node(), ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.location);
    tirem::ComponentInfo component;
    component.mComponent = tirem::setup;
    component.mFurther = "old";
    EXPECT_EQ(info.getComponentInfo(&component, row.node), hx::NoError);
    EXPECT_EQ(component.mLocation, row.location);
    EXPECT_EQ(component.mComponent, tirem::unknown);
    EXPECT_EQ(component.mFurther, "");
  }
  tirem::ComponentInfo versioned;
  info.getComponentInfo(&versioned, first);
  EXPECT_EQ(parts(versioned.mVersion), (std::vector<int>{2, 5, 0, 0}));
}

}  // namespace
