#include "applicationsharing/WindowProperties.h"

#include "ChildProcess.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/PropertyInfo.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using service::WindowProperties;
using service::applicationsharing::ColorFilterUrpAdapter;

hx::Region regionOf(const hx::Rect& r)
{
  hx::Region region;
  region.AddRect(r);
  return region;
}

WindowProperties propertiesOf(const hx::Region& region)
{
  return WindowProperties(region, 0x112233, ColorFilterUrpAdapter(), service::DEFAULT, "title", service::SHOW_CONTENT,
                          2);
}

std::string xmlOf(const WindowProperties& value)
{
  std::string xml;
  sl::asUrpXml(value)->mXml.peek(xml);
  return xml;
}

TEST(WindowProperties, RegionIsKeptRelativeToItsBoundingBox)
{
  hx::Region region = regionOf(hx::Rect(10, 20, 110, 120));
  region.AddRect(hx::Rect(50, 120, 60, 220));
  const WindowProperties properties = propertiesOf(region);
  EXPECT_EQ(properties.m_position, hx::Point(10, 20));
  EXPECT_EQ(properties.m_windowRegion.GetRgnBox(), hx::Rect(0, 0, 100, 200));
  EXPECT_EQ(properties.m_windowRegion.NumRects(), 2);
  EXPECT_TRUE(properties.m_windowRegion.PointInRegion(hx::Point(45, 150)));
  EXPECT_FALSE(properties.m_windowRegion.PointInRegion(hx::Point(10, 150)));

  const WindowProperties empty = propertiesOf(hx::Region());
  EXPECT_EQ(empty.m_position, hx::Point(0, 0));
  EXPECT_EQ(empty.m_windowRegion.NumRects(), 0);
}

TEST(WindowProperties, ConstructorCopiesTheFilterValuesOnly)
{
  ColorFilterUrpAdapter filter(hx::ColorFilter(10, 1.0f, 0, 2.0f, 0, 1.0f, 0, 1.0f));
  sl::asUrpXml(filter);
  ASSERT_NE(filter.mAdapter.size(), 0u);
  const WindowProperties properties(hx::Region(), 7, filter, service::IS_DIALOG, "t", service::HIDDEN, -3);
  EXPECT_TRUE(properties.m_colorFilter.equals(filter));
  EXPECT_EQ(properties.m_colorFilter.mAdapter.size(), 0u);
  EXPECT_EQ(properties.m_fillColor, 7u);
  EXPECT_EQ(properties.mWindowState, service::IS_DIALOG);
  EXPECT_EQ(properties.m_showState, service::HIDDEN);
  EXPECT_EQ(properties.mZLevel, -3);
}

TEST(WindowProperties, IdsCountFromOneInAFreshProcess)
{
  // Other tests of this process may have taken ids already, so the check
  // runs in a new run of this executable that does nothing else first.
  if (std::getenv("NORVALE_FRESH_WINDOW_IDS") != nullptr) {
    const WindowProperties blank;  // the registry's form takes no id
    const WindowProperties first = propertiesOf(hx::Region());
    const WindowProperties second = propertiesOf(hx::Region());
    std::printf("ids: %u %u %u\n", blank.mWindowId, first.mWindowId, second.mWindowId);
    std::fflush(stdout);
    std::_Exit(0);
  }
  const norvale::testing::ChildOutcome outcome = norvale::testing::runInChild([] {
    setenv("NORVALE_FRESH_WINDOW_IDS", "1", 1);
    execl("/proc/self/exe", "service_layer_tests", "--gtest_filter=WindowProperties.IdsCountFromOneInAFreshProcess",
          static_cast<char*>(nullptr));
    std::_Exit(127);
  });
  ASSERT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.errors;
  EXPECT_NE(outcome.output.find("ids: 0 1 2\n"), std::string::npos) << outcome.output;
}

TEST(WindowProperties, ShowStateNames)
{
  std::ostringstream os;
  os << service::SHOW_STATE(3) << '|' << service::SHOW_SHAPE << '|' << service::HIDDEN;
  EXPECT_EQ(os.str(), "unknown SHOW_STATE id (3)|SHOW_SHAPE|HIDDEN");

  service::SHOW_STATE state = service::HIDDEN;
  std::istringstream good("SHOW_SHAPE");
  good >> state;
  EXPECT_FALSE(good.fail());
  EXPECT_EQ(state, service::SHOW_SHAPE);

  state = service::HIDDEN;
  std::istringstream bad("show_shape");
  bad >> state;
  EXPECT_TRUE(bad.fail());
  EXPECT_EQ(state, service::HIDDEN);
}

TEST(WindowProperties, TypeRecordHoldsTheFlagsAsConstants)
{
  EXPECT_EQ(service::IS_DESKTOP | service::IS_FAKE_WINDOW, 0x40004u);
  const sl::TypeInfo* record = WindowProperties::getStaticTypeInfo();
  EXPECT_STREQ(record->GetXmlName_c_str(), "WindowProperties");
  ASSERT_EQ(record->mProperties.size(), 9u + 18u);
  const char* const names[] = {"m_windowRegion", "m_position", "m_showState",  "m_colorFilter", "m_fillColor",
                               "mWindowTitle",   "mZLevel",    "mWindowId",    "mWindowState"};
  const char* const wireTypes[] = {"sl:Region", "sl:Point", "xs:int", "ColorFilter", "xs:int",
                                   "xs:string", "xs:int",   "xs:int", "xs:int"};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(record->mProperties[i]->mName, names[i]);
    EXPECT_STREQ(record->mProperties[i]->mType->GetXmlName_c_str(), wireTypes[i]) << names[i];
  }
  struct Constant {
    const char* name;
    std::uint32_t value;
  };
  const Constant expected[] = {{"DEFAULT", 0},           {"IS_DESKTOP", 0x4},        {"IS_MINIMZED", 0x800},
                               {"IS_LEAVE_SIZING", 0x10000}, {"IS_FAKE_WINDOW", 0x40000}};
  for (const Constant& c : expected) {
    const auto found = record->mPropertiesByName.find(c.name);
    ASSERT_NE(found, record->mPropertiesByName.end()) << c.name;
    const sl::TypeInfo* type = found->second->mType;
    EXPECT_STREQ(type->GetTypeName_c_str(), "enum");
    EXPECT_NE(type->mTypeTraits & sl::TypeInfo::IS_CONST, 0u);
    EXPECT_EQ(*reinterpret_cast<const std::uint32_t*>(found->second->mOffset), c.value) << c.name;
  }
  std::set<std::string> constants;
  for (std::size_t i = 9; i < record->mProperties.size(); ++i) constants.insert(record->mProperties[i]->mName);
  EXPECT_EQ(constants.size(), 18u);
  // A written value carries the properties, no constant.
  const std::string xml = xmlOf(propertiesOf(hx::Region()));
  EXPECT_EQ(xml.find("IS_DESKTOP"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("DEFAULT"), std::string::npos) << xml;
}

TEST(WindowProperties, RoundTripThroughTheXmlCodec)
{
  hx::Region region = regionOf(hx::Rect(5, 6, 25, 16));
  region.AddRect(hx::Rect(5, 16, 10, 40));
  WindowProperties source(region, 0xA0B0C0, ColorFilterUrpAdapter(hx::ColorFilter(0, 1.0f, -4, 0.5f, 0, 1.0f, 0, 1.0f)),
                          service::IS_DESKTOP | service::IS_FAKE_WINDOW, "Fenster \xc3\xa4", service::SHOW_SHAPE, -7);
  const auto buffer = sl::asUrpXml(source);
  WindowProperties back;
  sl::asNative(back, buffer->mXml, buffer->mBinary, {});
  EXPECT_TRUE(back.m_windowRegion.equals(source.m_windowRegion));
  EXPECT_EQ(back.m_position, hx::Point(5, 6));
  EXPECT_EQ(back.m_showState, service::SHOW_SHAPE);
  EXPECT_TRUE(back.m_colorFilter.equals(source.m_colorFilter));
  EXPECT_EQ(back.m_fillColor, 0xA0B0C0u);
  EXPECT_EQ(back.mWindowTitle, "Fenster \xc3\xa4");
  EXPECT_EQ(back.mZLevel, -7);
  EXPECT_EQ(back.mWindowId, source.mWindowId);
  EXPECT_EQ(back.mWindowState, 0x40004u);
}

TEST(WindowProperties, MatchesTheGoldenXml)
{
  WindowProperties value(regionOf(hx::Rect(10, 20, 30, 60)), 255,
                         ColorFilterUrpAdapter(hx::ColorFilter(10, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f)), service::IS_DIALOG,
                         "Editor", service::SHOW_CONTENT, 3);
  value.mWindowId = 42;
  const auto buffer = sl::asUrpXml(value);
  std::string xml;
  buffer->mXml.peek(xml);
  EXPECT_EQ(xml,
            "<Msg>\n"
            "\t<Val type=\"WindowProperties\" isComplex=\"true\">\n"
            "\t\t<Val type=\"sl:Region\" isComplex=\"true\">\n"
            "\t\t\t<Val type=\"sl:array[xs:int]\" arraySize=\"4\">0,0,20,40</Val>\n"
            "\t\t</Val>\n"
            "\t\t<Val type=\"sl:Point\" isComplex=\"true\">\n"
            "\t\t\t<Val type=\"sl:array[xs:int]\" arraySize=\"2\">10,20</Val>\n"
            "\t\t</Val>\n"
            "\t\t<Val val=\"1\"/>\n"
            "\t\t<Val type=\"ColorFilter\" isComplex=\"true\">\n"
            "\t\t\t<Val type=\"sl:byteArray\" val=\"9\"/>\n"
            "\t\t</Val>\n"
            "\t\t<Val val=\"255\"/>\n"
            "\t\t<Val type=\"xs:string\" val=\"Editor\"/>\n"
            "\t\t<Val val=\"3\"/>\n"
            "\t\t<Val val=\"42\"/>\n"
            "\t\t<Val val=\"16\"/>\n"
            "\t</Val>\n"
            "</Msg>\n");
  // The filter's nine bytes travel in the binary part.
  std::vector<unsigned char> binary(buffer->mBinary.size());
  buffer->mBinary.copy(binary.data());
  EXPECT_EQ(binary, (std::vector<unsigned char>{2, 0, 0, 0, 0, 10, 0, 0, 0}));
}

}  // namespace
