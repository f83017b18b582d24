#include "domainmodel/online/DesiredConnection.h"

#include "domainmodel/Configuration.h"
#include "network/NetworkConnectionService.h"
#include "rpc/RpcService.h"

namespace application::dm {

DesiredConnection::DesiredConnection() = default;

DesiredConnection::~DesiredConnection()
{
  disconnect_all();
}

void DesiredConnection::setDesiredConnectionState(CurrentOnlineState state)
{
  if (state == mDesiredState) return;
  mDesiredState = state;
  notifyChange();
  // Read back: the notification is only queued, but a derived class may
  // have adjusted the stored value.
  switch (getDesiredConnectionState()) {
  case ONLINE:
    connect();
    break;
  case OFFLINE:
    disconnect();
    break;
  default:
    break;
  }
}

::service::ProxySettings DesiredConnection::lastUsedProxy() const
{
  if (!mServerConnection) return ::service::ProxySettings();
  return mServerConnection->lastUsedProxy();
}

void DesiredConnection::setCurrentConnectionState(CurrentOnlineState state, hx::ErrorID error)
{
  if (state == mCurrentState && error == mLastError) return;
  mCurrentState = state;
  mLastError = error;
  notifyChange();
}

}  // namespace application::dm
