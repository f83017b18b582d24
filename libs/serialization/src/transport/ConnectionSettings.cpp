#include "transport/ConnectionSettings.h"

#include "EnumNameTable.h"
#include "command_line/cLArgEnum.h"
#include "command_line/cLArgString.h"
#include "command_line/commandLineInterface.h"
#include "presentation/Message.h"

#include <istream>
#include <ostream>

namespace sl {

const hx::EnumNameTable CONNECTION_SETTINGS_CHANNEL_ACCESS_TYPE2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(CONNECTION_SETTINGS::INTERNET_CONNECTION),
    HX_ENUM_NAME(CONNECTION_SETTINGS::LOCAL_NETWORK_CONNECTION),
    HX_ENUM_NAME(CONNECTION_SETTINGS::LOCAL_FLASH_CONNECTION),
    HX_ENUM_NAME(CONNECTION_SETTINGS::LOCAL_IPC_CONNECTION),
    HX_ENUM_NAME(CONNECTION_SETTINGS::GLOBAL_IPC_CONNECTION),
    HX_ENUM_NAME(CONNECTION_SETTINGS::ACCESS_UNKNOWN),
    HX_ENUM_NAME(CONNECTION_SETTINGS::NUMBER_CHANNEL_ACCESS_TYPES),
});

int CONNECTION_SETTINGS::clRegisteredInstances = 0;

namespace {

constinit hx::EnumReverseTable gChannelAccessTypeNames;

const char* const cOptionName = "ConnectionSettings";

void registerOption(hx::commandLineInterface& parser)
{
  parser.addArgument(cOptionName, "a help for this command info is only available in the debug version.\n", 0,
                     hx::cLArgString(""),
                     hx::cLArgEnum(0, "DIRECT_CONNECTION", DIRECT_CONNECTION, "DIRECT_SSL", DIRECT_SSL, "HTTP_GET",
                                   HTTP_GET, "HTTP_POST", HTTP_POST, "PROXY_SSL", PROXY_SSL),
                     hx::cLArgString(""), hx::cLArgString(""), hx::cLArgString(""), hx::cLArgString(""),
                     hx::cLArgString(""),
                     hx::cLArgEnum(0, "AUTH_UNKNOWN", AUTH_UNKNOWN, "AUTH_BASIC", AUTH_BASIC, "AUTH_NONE", AUTH_NONE,
                                   "AUTH_NTLM", AUTH_NTLM, "AUTH_NTLM_SSPI", AUTH_NTLM_SSPI, "AUTH_NOT_SUPPORTED",
                                   AUTH_NOT_SUPPORTED),
                     hx::cLArgString("0"), hx::cLArgString(""));
}

}  // namespace

std::ostream& operator<<(std::ostream& os, CONNECTION_SETTINGS::CHANNEL_ACCESS_TYPE value)
{
  return hx::printEnumValue(os, CONNECTION_SETTINGS_CHANNEL_ACCESS_TYPE2String,
                            "CONNECTION_SETTINGS_CHANNEL_ACCESS_TYPE", value);
}

std::istream& operator>>(std::istream& is, CONNECTION_SETTINGS::CHANNEL_ACCESS_TYPE& value)
{
  return hx::parseEnumValueOf(is, CONNECTION_SETTINGS_CHANNEL_ACCESS_TYPE2String, gChannelAccessTypeNames, value);
}

CONNECTION_SETTINGS::CONNECTION_SETTINGS(const CONNECTION_SETTINGS& other)
    : hx::threading::Lockable(), ISerializable(other)
{
  *this = other;
}

CONNECTION_SETTINGS& CONNECTION_SETTINGS::operator=(const CONNECTION_SETTINGS& other)
{
  if (this == &other) return *this;
  mChannelAccessType = other.mChannelAccessType;
  mLoginName = other.mLoginName;
  mPasswd = other.mPasswd;
  mSessionIdType = other.mSessionIdType;
  mPredefSessionId = other.mPredefSessionId;
  mLocalVersion = other.mLocalVersion;
  mSystemInfo = other.mSystemInfo;
  mRole = other.mRole;
  mApplicationId = other.mApplicationId;
  mSessionId = other.mSessionId;
  mServerId = other.mServerId;
  mAuthenticated = other.mAuthenticated;
  mClientChallenge = other.mClientChallenge;
  mServerChallenge = other.mServerChallenge;
  mSessionKey = other.mSessionKey;
  mNetworkSettings = other.mNetworkSettings;
  return *this;
}

CONNECTION_SETTINGS::~CONNECTION_SETTINGS() = default;

bool CONNECTION_SETTINGS::operator==(const CONNECTION_SETTINGS& other) const
{
  return mChannelAccessType == other.mChannelAccessType && mSessionIdType == other.mSessionIdType &&
         mPredefSessionId == other.mPredefSessionId && mLocalVersion == other.mLocalVersion &&
         mSystemInfo == other.mSystemInfo && mRole == other.mRole && mApplicationId == other.mApplicationId &&
         mSessionId == other.mSessionId && mServerId == other.mServerId && mAuthenticated == other.mAuthenticated &&
         mClientChallenge == other.mClientChallenge && mServerChallenge == other.mServerChallenge &&
         mSessionKey == other.mSessionKey && mLoginName == other.mLoginName && mPasswd == other.mPasswd &&
         mNetworkSettings.mMode == other.mNetworkSettings.mMode &&
         mNetworkSettings.mProxy.equals(other.mNetworkSettings.mProxy) &&
         mNetworkSettings.mUrl.equals(other.mNetworkSettings.mUrl);
}

void CONNECTION_SETTINGS::serialize(Message& message) const
{
  message.WriteUnsignedInt(static_cast<unsigned int>(mChannelAccessType));
  message.WriteString(mLoginName);
  message.WriteString(mPasswd);
  message.WriteUnsignedInt(static_cast<unsigned int>(mSessionIdType));
  message.WriteString(mPredefSessionId);
  message.WriteString(mLocalVersion);
  message.WriteString(mSystemInfo);
  message.WriteUnsignedInt(static_cast<unsigned int>(mRole));
  message.WriteUnsignedInt(static_cast<unsigned int>(mApplicationId));
  message.WriteString(mSessionId);
  message.WriteUnsignedLong(static_cast<unsigned long>(mServerId));
}

ISerializable* CONNECTION_SETTINGS::deserialize(Message& message)
{
  unsigned int number = static_cast<unsigned int>(mChannelAccessType);
  message.ReadUnsignedInt(number);
  mChannelAccessType = static_cast<CHANNEL_ACCESS_TYPE>(number);
  message.ReadString(mLoginName);
  message.ReadString(mPasswd);
  number = static_cast<unsigned int>(mSessionIdType);
  message.ReadUnsignedInt(number);
  mSessionIdType = static_cast<std::int32_t>(number);
  message.ReadString(mPredefSessionId);
  message.ReadString(mLocalVersion);
  message.ReadString(mSystemInfo);
  number = static_cast<unsigned int>(mRole);
  message.ReadUnsignedInt(number);
  mRole = static_cast<std::int32_t>(number);
  number = static_cast<unsigned int>(mApplicationId);
  message.ReadUnsignedInt(number);
  mApplicationId = static_cast<std::int32_t>(number);
  message.ReadString(mSessionId);
  unsigned long server = static_cast<unsigned long>(mServerId);
  message.ReadUnsignedLong(server);
  mServerId = static_cast<std::int64_t>(server);
  return this;
}

bool CONNECTION_SETTINGS::InitializeFromCommandLine(int index)
{
  hx::commandLineInterface* parser = hx::commandLineInterface::globalInstance(nullptr, 0, nullptr);
  if (clRegisteredInstances == 0 && parser != nullptr) registerOption(*parser);
  ++clRegisteredInstances;
  if (parser == nullptr || parser->getArgumentList(cOptionName, index) == nullptr) return false;
  mChannelAccessType = INTERNET_CONNECTION;
  return true;
}

std::ostream& operator<<(std::ostream& os, const CONNECTION_SETTINGS& settings)
{
  const auto line = [&os]() -> std::ostream& { return os << '\n' << std::flush; };
  os << "  channel access type : " << settings.mChannelAccessType;
  line() << "  session id type     : " << settings.mSessionIdType;
  line() << "  predef session id   : " << settings.mPredefSessionId;
  line() << "  local version       : " << settings.mLocalVersion;
  line() << "  system info         : " << settings.mSystemInfo;
  line() << "  role                : " << settings.mRole;
  line() << "  application id      : " << settings.mApplicationId;
  line() << "  session id          : " << settings.mSessionId;
  line() << "  server id           : " << settings.mServerId;
  line() << "  login               : " << settings.mLoginName;
  line() << "  passwd              : " << "(removed)";
  line() << " " << std::string(50, '_');
  line() << "  network settings    : ";
  line() << settings.mNetworkSettings;
  line();
  return os;
}

}  // namespace sl
