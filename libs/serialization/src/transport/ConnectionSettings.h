#pragma once
// sl::CONNECTION_SETTINGS: the settings of one connection to the server:
// who connects (login, role, application), which session, and the route
// (sl::Route) it takes. It travels in messages without the route, and
// prints as a dump that never shows the password.
//
// The record can be locked by its users (hx::threading::Lockable); no
// operation here locks it. InitializeFromCommandLine counts without a lock
// and is called from one thread at a time.
#include "presentation/ISerializable.h"
#include "threading/Lockable.h"
#include "transport/Route.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace sl {

class CONNECTION_SETTINGS : public hx::threading::Lockable, public ISerializable {
public:
  // 5 has no name.
  enum CHANNEL_ACCESS_TYPE : int {
    INTERNET_CONNECTION = 0,
    LOCAL_NETWORK_CONNECTION = 1,
    LOCAL_FLASH_CONNECTION = 2,
    LOCAL_IPC_CONNECTION = 3,
    GLOBAL_IPC_CONNECTION = 4,
    ACCESS_UNKNOWN = 6,
    NUMBER_CHANNEL_ACCESS_TYPES = 7,
  };

  CONNECTION_SETTINGS() = default;
  // Members and route; the lock is the copy's own.
  CONNECTION_SETTINGS(const CONNECTION_SETTINGS& other);
  CONNECTION_SETTINGS& operator=(const CONNECTION_SETTINGS& other);
  ~CONNECTION_SETTINGS() override;

  // Every member but the route's mLastError and mAuxUrl; of the route the
  // mode, the proxy (sl::ProxyProperty::equals) and the URL (sl::Url::equals).
  bool operator==(const CONNECTION_SETTINGS& other) const;

  // Channel access type, login, password, session id type, predefined
  // session id, local version, system info, role, application id, session
  // id, server id; no names, no route.
  void serialize(Message& message) const override;
  // The same sequence read back into the same members.
  ISerializable* deserialize(Message& message) override;

  // On the first call registers the option "ConnectionSettings" with the
  // process-wide parser; counts every call. True when the command line holds
  // an occurrence with that index (from 0): the channel access type then
  // becomes INTERNET_CONNECTION. False when there is none or the process has
  // no command line yet.
  bool InitializeFromCommandLine(int index);

  static int clRegisteredInstances;

  CHANNEL_ACCESS_TYPE mChannelAccessType = ACCESS_UNKNOWN;
  std::string mLoginName;
  std::string mPasswd;
  std::int32_t mSessionIdType = 0;
  std::string mPredefSessionId;
  std::string mLocalVersion;
  std::string mSystemInfo;
  std::int32_t mRole = 0;
  std::int32_t mApplicationId = 0;
  std::string mSessionId;
  std::int64_t mServerId = 0;
  // Compared only: neither written nor printed.
  bool mAuthenticated = false;
  std::string mClientChallenge;
  std::string mServerChallenge;
  std::string mSessionKey;
  Route mNetworkSettings;
};

std::ostream& operator<<(std::ostream& os, CONNECTION_SETTINGS::CHANNEL_ACCESS_TYPE value);
std::istream& operator>>(std::istream& is, CONNECTION_SETTINGS::CHANNEL_ACCESS_TYPE& value);

// The dump: one labelled line per member ("(removed)" for the password), a
// rule, then the route.
std::ostream& operator<<(std::ostream& os, const CONNECTION_SETTINGS& settings);

}  // namespace sl
