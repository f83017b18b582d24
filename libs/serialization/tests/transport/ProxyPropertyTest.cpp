#include "transport/ProxyProperty.h"

#include "presentation/JsonMessage.h"
#include "presentation/PropertyInfo.h"
#include "presentation/SerializationContext.h"
#include "transport/Route.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using sl::ProxyProperty;

ProxyProperty sampleProxy()
{
  ProxyProperty proxy(sl::ProxyAddress{"proxy.example", "3128"}, sl::ProxyLogin("user", "CORP", "secret"));
  proxy.mAuthType = sl::AUTH_NTLM;
  proxy.mAuthentificationNeedsDomain = true;
  proxy.mIgnoreSSLServerCert = true;
  proxy.mUserAgent = "agent/1";
  return proxy;
}

TEST(ProxyLogin, ParameterOrderAndUserWithDomain)
{
  const sl::ProxyLogin login("L", "D", "W");
  EXPECT_EQ(login.mLogin, "L");
  EXPECT_EQ(login.mDomain, "D");
  EXPECT_EQ(login.mPassword, "W");
  EXPECT_EQ(login.getUserAndDomain(), "D\\L");
  EXPECT_EQ(sl::ProxyLogin("L", "", "W").getUserAndDomain(), "L");

  const sl::ProxyLogin fromNull(static_cast<const char*>(nullptr), nullptr, "W");
  EXPECT_TRUE(fromNull.equals(sl::ProxyLogin("", "", "W")));
  EXPECT_FALSE(login.equals(sl::ProxyLogin("L", "D", "w")));
}

TEST(ProxyAddress, AsStringJoinsHostAndPort)
{
  EXPECT_EQ((sl::ProxyAddress{"H", "8080"}).asString(), "H:8080");
  EXPECT_EQ(sl::ProxyAddress{}.asString(), ":");
}

TEST(ProxyProperty, HasProxyOnlyWithHostAndPort)
{
  const struct {
    sl::ProxyAddress address;
    sl::PROXY_PROPERTIES expected;
  } cases[] = {
      {{"h", "80"}, sl::HAS_PROXY},
      {{"h", ""}, sl::UNKNOWN_PROPERTIES},
      {{"", "80"}, sl::UNKNOWN_PROPERTIES},
      {{"", ""}, sl::UNKNOWN_PROPERTIES},
  };
  for (const auto& c : cases) {
    const ProxyProperty proxy(c.address, sl::ProxyLogin());
    EXPECT_EQ(proxy.mBehaviour, c.expected) << c.address.asString();
    EXPECT_EQ(proxy.mAuthType, sl::AUTH_UNKNOWN);
    EXPECT_EQ(proxy.mUserAgent, ProxyProperty::cDefaultUserAgent);
  }
  const ProxyProperty defaults;
  EXPECT_EQ(defaults.mBehaviour, sl::UNKNOWN_PROPERTIES);
  EXPECT_FALSE(defaults.mIgnoreSSLServerCert);
  EXPECT_FALSE(defaults.mAuthentificationNeedsDomain);
}

TEST(ProxyProperty, EqualityTable)
{
  const struct {
    const char* change;
    void (*apply)(ProxyProperty&);
    bool equal;
  } cases[] = {
      {"nothing", [](ProxyProperty&) {}, true},
      {"ignore cert", [](ProxyProperty& p) { p.mIgnoreSSLServerCert = false; }, true},
      {"info", [](ProxyProperty& p) { p.mInfo = "probe said no"; }, true},
      {"NO_PROXY for HAS_PROXY", [](ProxyProperty& p) { p.mBehaviour = sl::NO_PROXY; }, true},
      {"script bit added", [](ProxyProperty& p) { p.mBehaviour = sl::PROXY_PROPERTIES(68); }, true},
      {"UNKNOWN_PROPERTIES", [](ProxyProperty& p) { p.mBehaviour = sl::UNKNOWN_PROPERTIES; }, false},
      {"host", [](ProxyProperty& p) { p.mAddress.mData.mProxyAddress = "other"; }, false},
      {"port", [](ProxyProperty& p) { p.mAddress.mData.mProxyPort = "8080"; }, false},
      {"password", [](ProxyProperty& p) { p.mLogin.mData.mPassword = "Secret"; }, false},
      {"domain", [](ProxyProperty& p) { p.mLogin.mData.mDomain = ""; }, false},
      {"auth type", [](ProxyProperty& p) { p.mAuthType = sl::AUTH_BASIC; }, false},
      {"needs domain", [](ProxyProperty& p) { p.mAuthentificationNeedsDomain = false; }, false},
      {"user agent", [](ProxyProperty& p) { p.mUserAgent += " "; }, false},
  };
  for (const auto& c : cases) {
    const ProxyProperty a = sampleProxy();
    ProxyProperty b = sampleProxy();
    c.apply(b);
    EXPECT_EQ(a.equals(b), c.equal) << c.change;
    EXPECT_EQ(b.equals(a), c.equal) << c.change;
  }
}

TEST(ProxyProperty, CopiesStartWithoutInfoAndAssignmentKeepsTheTargets)
{
  ProxyProperty source = sampleProxy();
  source.mInfo = "diagnostic";
  const ProxyProperty copy(source);
  EXPECT_TRUE(copy.mInfo.empty());
  EXPECT_TRUE(copy.equals(source));
  // The copy is an object of its own: a new generated name.
  EXPECT_FALSE(copy.mInstanceName.empty());
  EXPECT_NE(copy.mInstanceName, source.mInstanceName);
  EXPECT_TRUE(copy.mIgnoreSSLServerCert);
  EXPECT_EQ(copy.mBehaviour, sl::HAS_PROXY);

  ProxyProperty target;
  target.mInfo = "mine";
  target = source;
  EXPECT_EQ(target.mInfo, "mine");
  EXPECT_TRUE(target.equals(source));
  EXPECT_TRUE(target.mIgnoreSSLServerCert);
  EXPECT_EQ(target.mLogin.mData.mPassword, "secret");
}

TEST(Route, DefaultsAndResetKeepTheProxyAndTheAuxiliaryUrl)
{
  const sl::Route fresh;
  EXPECT_EQ(fresh.mMode, sl::UNDEFINED_MODE);
  EXPECT_EQ(fresh.mLastError, hx::NoError);
  EXPECT_TRUE(fresh.mUrl.equals(sl::Url(std::string())));
  EXPECT_TRUE(fresh.mProxy.equals(ProxyProperty()));
  EXPECT_EQ(sl::Route(hx::sl_ServerNotFound).mLastError, hx::sl_ServerNotFound);

  sl::Route route;
  route.mUrl = sl::Url("https://gateway.example:443/x");
  route.mMode = sl::PROXY_SSL;
  route.mProxy = sampleProxy();
  route.mAuxUrl = sl::Url("http://aux.example/");
  route.mLastError = hx::sl_TimeOut;
  route.resetToDefault();
  EXPECT_EQ(route.mMode, sl::UNDEFINED_MODE);
  EXPECT_EQ(route.mLastError, hx::NoError);
  EXPECT_TRUE(route.mUrl.equals(sl::Url(std::string())));
  EXPECT_TRUE(route.mProxy.equals(sampleProxy()));
  EXPECT_TRUE(route.mAuxUrl.equals(sl::Url("http://aux.example/")));

  route.mProxy.mInfo = "x";
  const sl::Route copied(route);
  EXPECT_TRUE(copied.mProxy.mInfo.empty());
  EXPECT_TRUE(copied.mAuxUrl.equals(route.mAuxUrl));
}

std::vector<std::pair<std::string, std::string>> propertiesOf(const sl::TypeInfo* record)
{
  std::vector<std::pair<std::string, std::string>> out;
  for (const sl::PropertyInfo* property : record->mProperties)
    out.emplace_back(property->mName, property->mType->GetXmlName_c_str());
  return out;
}

TEST(ProxyProperty, TypeRecordsListThePropertiesInOrderWithTheConstants)
{
  using Props = std::vector<std::pair<std::string, std::string>>;
  const sl::TypeInfo* address = sl::SerializeAbleProxyAddress::getStaticTypeInfo();
  const sl::TypeInfo* login = sl::SerializeAbleProxyLogin::getStaticTypeInfo();
  const sl::TypeInfo* proxy = ProxyProperty::getStaticTypeInfo();
  EXPECT_EQ(propertiesOf(address), (Props{{"mData_mProxyAddress", "xs:string"}, {"mData_mProxyPort", "xs:string"}}));
  EXPECT_EQ(propertiesOf(login), (Props{{"mData_mLogin", "xs:string"},
                                        {"mData_mPassword", "xs:string"},
                                        {"mData_mDomain", "xs:string"}}));
  EXPECT_EQ(propertiesOf(proxy), (Props{{"mLogin", login->GetXmlName_c_str()},
                                        {"mAddress", address->GetXmlName_c_str()},
                                        {"mUserAgent", "xs:string"},
                                        {"mBehaviour", "xs:int"},
                                        {"mAuthentificationNeedsDomain", "xs:boolean"},
                                        {"mIgnoreSSLServerCert", "xs:boolean"},
                                        {"NO_PROXY", "xs:int"},
                                        {"UNKNOWN_PROPERTIES", "xs:int"},
                                        {"HAS_PROXY", "xs:int"},
                                        {"VALIDATES_SSL", "xs:int"},
                                        {"VALIDATES_HTML", "xs:int"},
                                        {"DOES_CACHING", "xs:int"},
                                        {"ADDR_FROM_SCRIPT", "xs:int"}}));
  // The constants carry their values and are never written.
  std::vector<int> constants;
  for (const sl::PropertyInfo* property : proxy->mProperties) {
    if ((property->mType->mTypeTraits & sl::TypeInfo::IS_CONST) == 0) continue;
    constants.push_back(*reinterpret_cast<const int*>(property->mOffset));
  }
  EXPECT_EQ(constants, (std::vector<int>{1, 2, 4, 8, 16, 32, 64}));

  for (const sl::TypeInfo* record : {address, login, proxy}) {
    EXPECT_EQ(record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 64) << record->GetXmlName_c_str();
    ASSERT_NE(record->mClassVersion, nullptr);
    EXPECT_EQ(record->mClassVersion->GetVersion(), "1.29");
    EXPECT_EQ(record->GetAnnotation(sl::TypeInfo::cDeclarationPath),
              "libs/serialization/src/transport/detection/ProxyProperty");
    EXPECT_FALSE(record->GetAnnotation(sl::TypeInfo::cDeclarationLine).empty());
  }
  EXPECT_STREQ(proxy->GetXmlName_c_str(), "ProxyProperty");
}

void expectSameFields(const ProxyProperty& back, const ProxyProperty& original)
{
  EXPECT_TRUE(back.equals(original));
  EXPECT_EQ(back.mBehaviour, original.mBehaviour);
  EXPECT_EQ(back.mIgnoreSSLServerCert, original.mIgnoreSSLServerCert);
  // mAuthType is no property: it stays at the reader's value.
  EXPECT_EQ(back.mAuthType, sl::AUTH_UNKNOWN);
}

TEST(ProxyProperty, ReadsBackEqualFromXmlAndJsonMessages)
{
  ProxyProperty original = sampleProxy();
  original.mAuthType = sl::AUTH_UNKNOWN;
  original.mBehaviour = sl::PROXY_PROPERTIES(68);
  original.mUserAgent = "a<b & \"c\"";

  auto package = sl::asUrpXml(original);
  std::string xml;
  hx::mem::MemoryAtomList(package->mXml).read(xml, package->mXml.size());
  // The remote-object part comes first: the object's name, then the
  // description's own properties.
  ASSERT_FALSE(original.mInstanceName.empty());
  const auto object = xml.find("type=\"ProxyProperty\"");
  const auto name = xml.find("val=\"" + original.mInstanceName + "\"");
  ASSERT_NE(name, std::string::npos) << xml;
  EXPECT_LT(object, name) << xml;
  EXPECT_LT(name, xml.find("type=\"SerializeAbleProxyLogin\"")) << xml;
  ProxyProperty fromXml;
  sl::asNative(fromXml, package->mXml, package->mBinary, {});
  expectSameFields(fromXml, original);

  sl::JsonMessage written;
  original.serialize(written);
  const std::string json = written.asCompactString();
  EXPECT_EQ(json.rfind("[[\"" + original.mInstanceName + "\",[", 0), 0u) << json;
  sl::JsonMessage read;
  read.reset(json);
  ProxyProperty fromJson;
  fromJson.deserialize(read);
  expectSameFields(fromJson, original);
  EXPECT_EQ(fromJson.mLogin.mData.mDomain, "CORP");
}

TEST(ProxyPropertyNames, PrintAndParse)
{
  const struct {
    int value;
    const char* text;
  } behaviours[] = {{4, "HAS_PROXY"}, {68, "unknown PROXY_PROPERTIES id (68)"}, {64, "ADDR_FROM_SCRIPT"}};
  for (const auto& c : behaviours) {
    std::ostringstream os;
    os << sl::PROXY_PROPERTIES(c.value);
    EXPECT_EQ(os.str(), c.text);
  }
  std::ostringstream auth;
  auth << sl::AUTH_DIGEST << ' ' << sl::AUTH_TYPE(9);
  EXPECT_EQ(auth.str(), "AUTH_DIGEST unknown AUTH_TYPE id (9)");

  std::istringstream in("NO_PROXY PROXY");
  sl::PROXY_PROPERTIES value = sl::HAS_PROXY;
  in >> value;
  EXPECT_EQ(value, sl::NO_PROXY);
  in >> value;
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(value, sl::NO_PROXY);
  std::istringstream authIn("AUTH_NTLM_SSPI");
  sl::AUTH_TYPE type = sl::AUTH_UNKNOWN;
  authIn >> type;
  EXPECT_EQ(type, sl::AUTH_NTLM_SSPI);
}

}  // namespace
