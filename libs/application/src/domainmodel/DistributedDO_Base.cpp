#include "domainmodel/DistributedDO_Base.h"

#include "log/FullLog.h"
#include "presentation/JsonMessage.h"
#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"
#include "startup/VersionInfo.h"

#include <exception>

namespace application::dm {

DistributedDO_Base::DistributedDO_Base() = default;

DistributedDO_Base::~DistributedDO_Base()
{
  disconnect_all();
  mRpc.reset();
}

void DistributedDO_Base::onCreationDone()
{
  DomainObjectTraits<DistributedObject>::onCreationDone();
  if (::service::ServiceRepository* services = serviceRepository()) mRpc = services->instance<::service::RpcService>();
}

void DistributedDO_Base::onShutdownBegin() { DomainObjectTraits<DistributedObject>::onShutdownBegin(); }

void DistributedDO_Base::deserialize(sl::Message&) {}

void DistributedDO_Base::onDisconnected(hx::ErrorID) {}

bool DistributedDO_Base::readWrittenForm(std::string_view, const tirem::VersionInfo&) { return false; }

void DistributedDO_Base::deserialize(sl::Message& message, const tirem::VersionInfo&) { deserialize(message); }

std::string DistributedDO_Base::getAddr() const
{
  if (mForeign) return mAddr.addr();
  const std::string home = mRpc ? mRpc->home() : std::string();
  return ::service::middleware::Addr(home, getIdentity(), std::string()).addr();
}

std::string DistributedDO_Base::asJsonString() const
{
  sl::JsonMessage message;
  serialize(message);
  return message.asCompactString();
}

bool DistributedDO_Base::fromJsonString(const std::string& json, const std::string& version)
{
  tirem::VersionInfo writer;
  writer.initMin(version);
  // The text comes from the store, which any client may write: a reader
  // that trips over it must not take the program down. Published forms
  // carry helper passwords inside addresses, so the line gives the size
  // only.
  try {
    if (readWrittenForm(json, writer)) return true;
    sl::JsonMessage message;
    message.reset(json);
    deserialize(message, writer);
    return true;
  } catch (const std::exception& error) {
    HX_LOG(hx::LogWarning) << getType() << " could not read its stored form of " << json.size()
                           << " bytes: " << error.what();
  } catch (...) {
    HX_LOG(hx::LogWarning) << getType() << " could not read its stored form of " << json.size() << " bytes";
  }
  return false;
}

void DistributedDO_Base::setHomeIdentity(const std::string& identity)
{
  mAddr = ::service::middleware::Addr(std::string(), identity, std::string());
}

void DistributedDO_Base::setObjAddr(const std::string& addressText)
{
  mAddr = ::service::middleware::Addr();
  mAddr.setAddr(addressText);
}

void DistributedDO_Base::setSyncState(std::uint32_t state)
{
  if (state == mSyncState) return;
  mSyncState = state;
  notifyChange();
}

bool inSync(const SmartPtr<DistributedDO_Base>& object) { return object && object->syncState() == DistributedDO_Base::cInSync; }

}  // namespace application::dm
