#include "network/ProxySettings.h"

#include "Encrypt.h"
#include "log/FullLog.h"
#include "mem/MemoryAtomList.h"
#include "presentation/JsonError.h"
#include "presentation/JsonMessage.h"
#include "presentation/MessageScopes.h"
#include "presentation/SerializationContext.h"
#include "presentation/XmlMessage.h"

#include <ostream>

namespace service {

namespace {

// Each login text has a scramble seed of its own; reading needs none of them.
constexpr int cLoginSeed = 0x2f41;
constexpr int cDomainSeed = 0x5d13;
constexpr int cPasswordSeed = 0x7a69;

// An item the XML body does not hold. The XML encoding leaves a missing
// value's target untouched and goes on, so without this check a cut text
// would read as a mix of stored and old values.
struct MissingItem {};

// On an XML message: the next value is there and, when `type` is given, of
// that type. The JSON encoding checks both itself (it throws).
void expectItem(sl::Message& message, const char* type = nullptr)
{
  auto* xml = dynamic_cast<sl::XmlMessage*>(&message);
  if (xml == nullptr) return;
  const std::string found = xml->ReadTypeName();
  if (found.empty() || (type != nullptr && found != type)) throw MissingItem();
}

void readString(sl::Message& message, std::string& value)
{
  expectItem(message);
  message.ReadString(value);
}

void readUnsignedShort(sl::Message& message, std::uint16_t& value)
{
  expectItem(message);
  unsigned short read = 0;
  message.ReadUnsignedShort(read);
  value = read;
}

void readBool(sl::Message& message, bool& value)
{
  expectItem(message);
  message.ReadBool(value);
}

void readScrambled(sl::Message& message, std::string& value)
{
  std::string stored;
  readString(message, stored);
  value = hx::decrypt(stored);
}

}  // namespace

void ProxySettings::Addr::serialize(sl::Message& message) const
{
  message.WriteString(mHost);
  message.WriteUnsignedShort(mPort);
}

void ProxySettings::Addr::deserialize(sl::Message& message)
{
  readString(message, mHost);
  readUnsignedShort(message, mPort);
}

void ProxySettings::Login::serialize(sl::Message& message) const
{
  message.WriteString(hx::encrypt(mLogin, cLoginSeed));
  message.WriteString(hx::encrypt(mDomain, cDomainSeed));
  message.WriteString(hx::encrypt(mPassword, cPasswordSeed));
}

void ProxySettings::Login::deserialize(sl::Message& message)
{
  readScrambled(message, mLogin);
  readScrambled(message, mDomain);
  readScrambled(message, mPassword);
}

void ProxySettings::Behaviour::serialize(sl::Message& message) const
{
  message.WriteString(mAgent);
  message.WriteBool(mRugwise);
  message.WriteBool(mAuthNeedsDomain);
}

void ProxySettings::Behaviour::deserialize(sl::Message& message)
{
  readString(message, mAgent);
  readBool(message, mRugwise);
  readBool(message, mAuthNeedsDomain);
}

namespace {

void readItems(sl::Message& message, ProxySettings& value)
{
  expectItem(message, ProxySettings::cTypeName);
  sl::ReadComplexTypeScope scope(message);
  value.mAddr.deserialize(message);
  value.mLogin.deserialize(message);
  value.mBehaviour.deserialize(message);
  readBool(message, value.mAutodetect);
}

}  // namespace

ProxySettings::ProxySettings() = default;
ProxySettings::ProxySettings(const ProxySettings& other) = default;
ProxySettings& ProxySettings::operator=(const ProxySettings& other) = default;
ProxySettings::~ProxySettings() = default;

bool ProxySettings::operator==(const ProxySettings& other) const
{
  return mAddr == other.mAddr && mLogin == other.mLogin && mBehaviour == other.mBehaviour &&
         mAutodetect == other.mAutodetect;
}

void ProxySettings::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, cTypeName);
  // The address and the behaviour inline, as the stored form has them.
  message.WriteString(mAddr.mHost);
  message.WriteUnsignedShort(mAddr.mPort);
  mLogin.serialize(message);
  message.WriteString(mBehaviour.mAgent);
  message.WriteBool(mBehaviour.mRugwise);
  message.WriteBool(mBehaviour.mAuthNeedsDomain);
  message.WriteBool(mAutodetect);
}

hx::ErrorID ProxySettings::read(sl::Message& message)
{
  ProxySettings value;
  try {
    readItems(message, value);
  } catch (const MissingItem&) {
    return hx::sl_DataContentError;
  } catch (const sl::JsonError&) {
    return hx::sl_DataContentError;
  }
  *this = value;
  return hx::NoError;
}

sl::ISerializable* ProxySettings::deserialize(sl::Message& message)
{
  // The items go to a copy first, so a refused value leaves this one as it
  // was; a JSON error passes on to the caller, as every JSON read's does.
  ProxySettings value;
  try {
    readItems(message, value);
  } catch (const MissingItem&) {
    HX_LOG(hx::LogError) << "could not read a complete " << cTypeName << " value";
    return this;
  }
  *this = value;
  return this;
}

std::string ProxySettings::asXmlText() const { return sl::asXmlString(*this); }

hx::ErrorID ProxySettings::readXmlText(const std::string& text)
{
  sl::XmlMessage message;
  message.Initialize(text.c_str(), hx::mem::MemoryAtomList());
  if (!message.good()) return hx::sl_DataContentError;
  return read(message);
}

hx::ErrorID ProxySettings::readJsonText(const std::string& text)
{
  sl::JsonMessage message;
  message.reset(text);
  return read(message);
}

std::ostream& operator<<(std::ostream& os, const ProxySettings& settings)
{
  return os << "host: " << settings.mAddr.mHost << ", port: " << settings.mAddr.mPort
            << ", login: " << settings.mLogin.mLogin << ", domain: " << settings.mLogin.mDomain
            << ", password: " << (settings.mLogin.mPassword.empty() ? "not set" : "set")
            << ", agent: " << settings.mBehaviour.mAgent << ", rugwise: " << settings.mBehaviour.mRugwise
            << ", needs domain: " << settings.mBehaviour.mAuthNeedsDomain
            << ", autodetect: " << settings.mAutodetect;
}

}  // namespace service
