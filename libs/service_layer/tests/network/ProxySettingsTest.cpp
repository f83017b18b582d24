// The stored form of the proxy settings: nine unnamed items with scrambled
// login texts, read back from XML and JSON message texts; plain login texts
// read as they are; incomplete or foreign texts refused without touching
// the target; and no password in a printed value.
#include "network/ProxySettings.h"

#include "Encrypt.h"
#include "LogCapture.h"
#include "presentation/JsonMessage.h"
#include "presentation/XmlMessage.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using service::ProxySettings;

ProxySettings sample()
{
  ProxySettings s;
  s.mAddr.mHost = "proxy.corp";
  s.mAddr.mPort = 3128;
  s.mLogin.mLogin = "alice";
  s.mLogin.mDomain = "CORP";
  s.mLogin.mPassword = "s3cret!pw";
  s.mBehaviour.mAgent = "agent/1.0";
  s.mBehaviour.mRugwise = true;
  s.mBehaviour.mAuthNeedsDomain = true;
  s.mAutodetect = false;
  return s;
}

boost::json::array itemsOf(const ProxySettings& s)
{
  sl::JsonMessage message;
  s.serialize(message);
  return boost::json::parse(message.asCompactString()).as_array().at(0).as_array();
}

std::string xmlOf(const std::string& type, const std::string& items)
{
  return "<Msg><Val type=\"" + type + "\" isComplex=\"true\">" + items + "</Val></Msg>";
}

std::string str(const std::string& text) { return "<Val type=\"xs:string\" val=\"" + text + "\"/>"; }
std::string num(int value) { return "<Val val=\"" + std::to_string(value) + "\"/>"; }
std::string flag(bool value) { return std::string("<Val type=\"xs:boolean\" val=\"") + (value ? "true" : "false") + "\"/>"; }

TEST(ProxySettings, DefaultsSerialiseAsNineItemsWithScrambledEmptyLoginTexts)
{
  const boost::json::array items = itemsOf(ProxySettings());
  ASSERT_EQ(items.size(), 9u);
  EXPECT_EQ(items[0], "");
  EXPECT_EQ(items[1].to_number<int>(), 0);
  for (std::size_t i = 2; i <= 4; ++i) {
    const std::string stored(items[i].as_string());
    EXPECT_EQ(stored.rfind(hx::cEncryptMarker, 0), 0u) << i;
    EXPECT_EQ(hx::decrypt(stored), "") << i;
  }
  EXPECT_EQ(items[5], ProxySettings::Behaviour::cDefaultAgent);
  EXPECT_EQ(items[6], false);
  EXPECT_EQ(items[7], false);
  EXPECT_EQ(items[8], true);
  EXPECT_NE(ProxySettings().asXmlText().find("type=\"ProxySettings\""), std::string::npos);
}

TEST(ProxySettings, TheThreeLoginTextsAreScrambledEachWithItsOwnSeed)
{
  ProxySettings s;
  s.mLogin = {"same", "same", "same"};
  const boost::json::array items = itemsOf(s);
  EXPECT_NE(items[2], items[3]);
  EXPECT_NE(items[3], items[4]);
  EXPECT_NE(items[2], items[4]);
  for (std::size_t i = 2; i <= 4; ++i) EXPECT_EQ(hx::decrypt(std::string(items[i].as_string())), "same");
}

TEST(ProxySettings, XmlAndJsonRoundTripsKeepEveryValueAndShowNoLoginInTheClear)
{
  const std::string xml = sample().asXmlText();
  EXPECT_EQ(xml.find("alice"), std::string::npos);
  EXPECT_EQ(xml.find("s3cret!pw"), std::string::npos);
  ProxySettings fromXml;
  ASSERT_EQ(fromXml.readXmlText(xml), hx::NoError);
  EXPECT_EQ(fromXml, sample());

  sl::JsonMessage message;
  sample().serialize(message);
  ProxySettings fromJson;
  ASSERT_EQ(fromJson.readJsonText(message.asCompactString()), hx::NoError);
  EXPECT_EQ(fromJson, sample());
}

TEST(ProxySettings, HandWrittenPlainLoginTextsReadBackUnchanged)
{
  const std::string xml = xmlOf("ProxySettings", str("proxy") + num(8080) + str("bob") + str("") + str("plain pw") +
                                                     str("ua") + flag(false) + flag(true) + flag(false));
  ProxySettings s;
  ASSERT_EQ(s.readXmlText(xml), hx::NoError);
  EXPECT_EQ(s.mAddr.mHost, "proxy");
  EXPECT_EQ(s.mAddr.mPort, 8080);
  EXPECT_EQ(s.mLogin.mLogin, "bob");
  EXPECT_EQ(s.mLogin.mDomain, "");
  EXPECT_EQ(s.mLogin.mPassword, "plain pw");
  EXPECT_EQ(s.mBehaviour.mAgent, "ua");
  EXPECT_FALSE(s.mBehaviour.mRugwise);
  EXPECT_TRUE(s.mBehaviour.mAuthNeedsDomain);
  EXPECT_FALSE(s.mAutodetect);

  ProxySettings fromJson;
  ASSERT_EQ(fromJson.readJsonText(R"([["p",1,"carol","DOM","pw","ua",true,false,true]])"), hx::NoError);
  EXPECT_EQ(fromJson.mLogin, (ProxySettings::Login{"carol", "DOM", "pw"}));
  EXPECT_TRUE(fromJson.mBehaviour.mRugwise);
  EXPECT_TRUE(fromJson.mAutodetect);
}

TEST(ProxySettings, IncompleteOrForeignTextsAreRefusedAndLeaveTheTargetAsItWas)
{
  const std::string full = sample().asXmlText();
  const std::string eightItems =
      str("proxy") + num(1) + str("a") + str("b") + str("c") + str("ua") + flag(false) + flag(false);
  struct Case {
    const char* name;
    bool json;
    std::string text;
  };
  const Case cases[] = {
      {"empty XML", false, ""},
      {"XML cut in the middle", false, full.substr(0, full.size() / 2)},
      {"XML without the last item", false, xmlOf("ProxySettings", eightItems)},
      {"XML with only the address", false, xmlOf("ProxySettings", str("proxy") + num(1))},
      {"XML of another type", false, xmlOf("SupporterDescriptionValue", eightItems + flag(true))},
      {"XML scalar in place of the value", false, "<Msg>" + str("proxy") + "</Msg>"},
      {"not JSON", true, "[[\"proxy\","},
      {"empty JSON array", true, "[]"},
      {"JSON without the last item", true, R"([["p",1,"a","b","c","ua",false,false]])"},
      {"JSON number for the host", true, R"([[7,1,"a","b","c","ua",false,false,true]])"},
      {"JSON text for a flag", true, R"([["p",1,"a","b","c","ua","no",false,true]])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProxySettings target = sample();
    const hx::ErrorID result = c.json ? target.readJsonText(c.text) : target.readXmlText(c.text);
    EXPECT_EQ(result, hx::sl_DataContentError);
    EXPECT_EQ(target, sample());
  }
}

TEST(ProxySettings, ACutXmlValueReadThroughTheCodecIsLoggedAndChangesNothing)
{
  norvale::testing::LogCapture log;
  sl::XmlMessage message;
  const std::string text = xmlOf("ProxySettings", str("other") + num(1));
  message.Initialize(text.c_str(), hx::mem::MemoryAtomList());
  ProxySettings target = sample();
  target.deserialize(message);
  EXPECT_EQ(target, sample());
  EXPECT_FALSE(log.linesWith("could not read a complete ProxySettings value").empty());
}

TEST(ProxySettings, PrintedSettingsNameWhetherAPasswordIsSetButNeverIt)
{
  std::ostringstream os;
  os << sample();
  EXPECT_EQ(os.str().find("s3cret!pw"), std::string::npos) << os.str();
  EXPECT_EQ(os.str().find(hx::cEncryptMarker), std::string::npos) << os.str();
  EXPECT_NE(os.str().find("password: set"), std::string::npos) << os.str();
  EXPECT_NE(os.str().find("alice"), std::string::npos) << os.str();
}

}  // namespace
