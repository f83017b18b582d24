#include "transport/ProxyProperty.h"

#include "log/FullLog.h"
#include "log/LogManipulators.h"
#include "presentation/CppTypeInfo.h"

#include <istream>
#include <ostream>

namespace sl {

const hx::EnumNameTable PROXY_BEHAVIOUR HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(NO_PROXY),
    HX_ENUM_NAME(UNKNOWN_PROPERTIES),
    HX_ENUM_NAME(HAS_PROXY),
    HX_ENUM_NAME(VALIDATES_SSL),
    HX_ENUM_NAME(VALIDATES_HTML),
    HX_ENUM_NAME(DOES_CACHING),
    HX_ENUM_NAME(ADDR_FROM_SCRIPT),
});

const hx::EnumNameTable AUTH_TYPE2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(AUTH_UNKNOWN),
    HX_ENUM_NAME(AUTH_BASIC),
    HX_ENUM_NAME(AUTH_NTLM),
    HX_ENUM_NAME(AUTH_NTLM_SSPI),
    HX_ENUM_NAME(AUTH_DIGEST),
    HX_ENUM_NAME(AUTH_NONE),
    HX_ENUM_NAME(AUTH_NOT_SUPPORTED),
});

const hx::EnumNameTable& ProxyProperty::cProxyBehaviour = PROXY_BEHAVIOUR;

namespace {

constinit hx::EnumReverseTable gProxyBehaviourNames;
constinit hx::EnumReverseTable gAuthTypeNames;

// The class constants of the ProxyProperty record, one per behaviour name,
// in ascending order of value.
const int cBehaviourConstants[] = {NO_PROXY,       UNKNOWN_PROPERTIES, HAS_PROXY,       VALIDATES_SSL,
                                   VALIDATES_HTML, DOES_CACHING,       ADDR_FROM_SCRIPT};

}  // namespace

std::ostream& operator<<(std::ostream& os, PROXY_PROPERTIES value)
{
  return hx::printEnumValue(os, PROXY_BEHAVIOUR, "PROXY_PROPERTIES", value);
}

std::istream& operator>>(std::istream& is, PROXY_PROPERTIES& value)
{
  return hx::parseEnumValueOf(is, PROXY_BEHAVIOUR, gProxyBehaviourNames, value);
}

std::ostream& operator<<(std::ostream& os, AUTH_TYPE value)
{
  return hx::printEnumValue(os, AUTH_TYPE2String, "AUTH_TYPE", value);
}

std::istream& operator>>(std::istream& is, AUTH_TYPE& value)
{
  return hx::parseEnumValueOf(is, AUTH_TYPE2String, gAuthTypeNames, value);
}

void detail::describeProxyRecord(TypeInfo* record)
{
  record->SetCustomTrait(ISerializable::C_BEHAVIOUR_TRAIT, 64);
  record->mAnnotations[TypeInfo::cDeclarationPath] = "libs/serialization/src/transport/detection/ProxyProperty";
}

void ProxyProperty::reflectClass(ClassRecipe<ProxyProperty>& recipe)
{
  detail::describeProxyRecord(recipe.record());
  recipe.property("mLogin", &ProxyProperty::mLogin);
  recipe.property("mAddress", &ProxyProperty::mAddress);
  recipe.property("mUserAgent", &ProxyProperty::mUserAgent);
  recipe.property("mBehaviour", &ProxyProperty::mBehaviour);
  recipe.property("mAuthentificationNeedsDomain", &ProxyProperty::mAuthentificationNeedsDomain);
  recipe.property("mIgnoreSSLServerCert", &ProxyProperty::mIgnoreSSLServerCert);
  for (const int& value : cBehaviourConstants) recipe.staticProperty(PROXY_BEHAVIOUR.at(value), &value);
}

ProxyProperty::ProxyProperty(const ProxyAddress& address, const ProxyLogin& login)
    : mBehaviour(!address.mProxyAddress.empty() && !address.mProxyPort.empty() ? HAS_PROXY : UNKNOWN_PROPERTIES)
{
  mAddress.mData = address;
  mLogin.mData = login;
}

ProxyProperty::ProxyProperty(const ProxyProperty& other)
    : IExternizable(),
      mAddress(other.mAddress),
      mLogin(other.mLogin),
      mBehaviour(other.mBehaviour),
      mAuthType(other.mAuthType),
      mAuthentificationNeedsDomain(other.mAuthentificationNeedsDomain),
      mIgnoreSSLServerCert(other.mIgnoreSSLServerCert),
      mUserAgent(other.mUserAgent)
{
}

ProxyProperty& ProxyProperty::operator=(const ProxyProperty& other)
{
  mLogin = other.mLogin;
  mAddress = other.mAddress;
  mUserAgent = other.mUserAgent;
  mAuthType = other.mAuthType;
  mAuthentificationNeedsDomain = other.mAuthentificationNeedsDomain;
  mIgnoreSSLServerCert = other.mIgnoreSSLServerCert;
  mBehaviour = other.mBehaviour;
  return *this;
}

ProxyProperty::~ProxyProperty() = default;

const TypeInfo* ProxyProperty::initTypeInfo() const { return getStaticTypeInfo(); }

bool ProxyProperty::equals(const ProxyProperty& other) const
{
  return ((mBehaviour & UNKNOWN_PROPERTIES) != 0) == ((other.mBehaviour & UNKNOWN_PROPERTIES) != 0) &&
         mAddress.mData.mProxyAddress == other.mAddress.mData.mProxyAddress &&
         mAddress.mData.mProxyPort == other.mAddress.mData.mProxyPort && mLogin.mData.equals(other.mLogin.mData) &&
         mAuthType == other.mAuthType && mAuthentificationNeedsDomain == other.mAuthentificationNeedsDomain &&
         mUserAgent == other.mUserAgent;
}

std::ostream& operator<<(std::ostream& os, const ProxyProperty& proxy)
{
  os << hx::tab << " Address     : " << proxy.mAddress.mData.asString() << '\n' << std::flush;
  os << hx::tab << " Behaviour   : " << proxy.mBehaviour << '\n' << std::flush;
  os << hx::tab << " Auth        : " << proxy.mAuthType << '\n' << std::flush;
  os << hx::tab << " AuthNeedDom : " << (proxy.mAuthentificationNeedsDomain ? '1' : '0') << '\n' << std::flush;
  os << hx::tab << " IgnoreCert  : " << (proxy.mIgnoreSSLServerCert ? '1' : '0') << '\n' << std::flush;
  os << hx::tab << " User Agent  : " << proxy.mUserAgent << '\n' << std::flush;
  os << hx::tab << " Info        : " << proxy.mInfo;
  return os;
}

}  // namespace sl
