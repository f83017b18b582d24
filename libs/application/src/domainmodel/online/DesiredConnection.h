#pragma once
// application::dm::DesiredConnection: the local domain object
// ("DesiredConnection", "1.0", one per process) that keeps the program
// connected to the service's servers for as long as being online is
// wished, and tells views, trays and dialogs the current state of that
// connection (OFFLINE, CONNECTING, ONLINE, NEED_USER_INPUT), the error that
// belongs to it and the proxy last used. The wished state comes from the
// configuration; the work is done by the server connection
// (service::NetworkConnectionService), which this object drives and
// watches together with the JSON-RPC link (service::RpcService).
//
// This interface holds the state; DesiredConnectionImpl holds the rules.
// Nothing is raised and nothing is refused: every failure of the server
// connection ends in the current state and lastError, announced through
// the change signal.
//
// Thread rule: the thread that creates it (the main thread); everything it
// hears arrives there as queued calls; no locks.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/values/ModelEnumerations.h"
#include "network/ProxySettings.h"

#include <string>

namespace service {
class NetworkConnectionService;
class RpcService;
}  // namespace service

namespace application::dm {

class Configuration;

class DesiredConnection : public DomainObjectTraits<LocalObject>, public hx::delegate::CallBack {
public:
  static constexpr const char* cTypeName = "DesiredConnection";
  static constexpr const char* cVersion = "1.0";

  DesiredConnection();
  ~DesiredConnection() override;
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  virtual CurrentOnlineState getDesiredConnectionState() const { return mDesiredState; }
  // True when it reconnected because the server address or the network
  // settings differ from those of the last connect while ONLINE is wished.
  virtual bool reconnectIfSettingsChanged() = 0;
  // An equal state does nothing. Otherwise the state is stored and
  // announced; then ONLINE connects, OFFLINE disconnects, the other two do
  // nothing more. Values outside the enumeration are stored as given.
  virtual void setDesiredConnectionState(CurrentOnlineState state);
  virtual void connect() = 0;
  virtual void disconnect() = 0;

  CurrentOnlineState getCurrentConnectionState() const { return mCurrentState; }
  hx::ErrorID lastError() const { return mLastError; }
  // The server connection's present lastUsedProxy; default settings before
  // creation is done.
  ::service::ProxySettings lastUsedProxy() const;

protected:
  // Stores both; announces a change when either differs.
  void setCurrentConnectionState(CurrentOnlineState state, hx::ErrorID error);

  // Empty until creation is done.
  SmartPtr<Configuration> mConfiguration;
  SmartPtr<::service::NetworkConnectionService> mServerConnection;
  SmartPtr<::service::RpcService> mRpcLink;

private:
  CurrentOnlineState mCurrentState = OFFLINE;
  CurrentOnlineState mDesiredState = OFFLINE;
  hx::ErrorID mLastError = hx::NoError;
};

}  // namespace application::dm
