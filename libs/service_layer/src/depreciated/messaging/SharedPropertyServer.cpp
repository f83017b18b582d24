#include "depreciated/messaging/SharedPropertyServer.h"
#include "presentation/CallingChannel.h"

#include "depreciated/messaging/SharedPropertyClientProxy.h"
#include "depreciated/messaging/SlotFile.h"
#include "depreciated/messaging/unix/SlotFileStore.h"

#include "BasicServiceText.h"
#include "delegate/FunctorBox.h"
#include "io/Path.h"
#include "presentation/AddressLabel.h"
#include "presentation/SerializationContext.h"
#include "threading/ReaderWriterHolds.h"
#include "threading/ThreadInfo.h"
#include "threading/ThreadObj.h"

namespace service::messaging {

using hx::threading::ReadHold;
using hx::threading::WriteHold;

const char* const SharedPropertyServer::cServiceChannelName = "tiremService 1_5";

namespace {
constexpr int cNoOperation = 0;
constexpr int cSaveOperation = 1;
constexpr int cRemoveOperation = 2;

}  // namespace

SharedPropertyServer::SharedPropertyServer() = default;

SharedPropertyServer::SharedPropertyServer(const std::string& name) : SharedPropertyRMI(name, true) {}

SharedPropertyServer::~SharedPropertyServer() = default;

void SharedPropertyServer::reflectClass(sl::ClassRecipe<SharedPropertyServer>& recipe)
{
  recipe.behaviour(sl::IS_SERVER);
}

void SharedPropertyServer::setSlotBase(const std::string& name, DataFormat::DataFormatTypes format,
                                       const SlotParts& parts)
{
  SlotMap change;
  change[name] = SlotContent(format, parts);
  asLocalCall([&] { SetSlotsRequest(cNoTransaction, change); });
}

void SharedPropertyServer::saveRequest(unsigned int transactionId, PersistenceOptions level)
{
  save(sl::callingChannel(), transactionId, level, true);
}

void SharedPropertyServer::loadRequest(unsigned int transactionId, PersistenceOptions level, bool merge)
{
  load(sl::callingChannel(), transactionId, level, true, merge);
}

void SharedPropertyServer::removeRequest(unsigned int transactionId, PersistenceOptions level)
{
  remove(sl::callingChannel(), transactionId, level, true);
}

void SharedPropertyServer::onRPC_ServerAdded(const SmartPtr<sl::RPC_Server>& server)
{
  SharedPropertyRMI::onRPC_ServerAdded(server);
  if (server) server->getOnChangedRouteEvent().connect(this, &SharedPropertyServer::onServiceChangedState);
}

template <class F>
bool SharedPropertyServer::postToOwnThread(F call)
{
  const SmartPtr<hx::threading::ThreadInfo> info = getWorkingThreadInfo();
  hx::threading::ThreadObj* thread = info ? info->GetThreadObj() : nullptr;
  if (thread == nullptr || hx::threading::ThreadObj::currentThreadObj() == thread) return false;
  SmartPtr<SharedPropertyServer> keep(this);
  auto deliver = [keep, call] { call(keep.get()); };
  return thread->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctorBox<decltype(deliver)>(deliver)))
      .second;
}

void SharedPropertyServer::save(int channel, unsigned int transactionId, PersistenceOptions level, bool posting)
{
  if (posting && postToOwnThread([=](SharedPropertyServer* self) { self->save(channel, transactionId, level, true); }))
    return;
  saveFile(channel, transactionId, level);
}

void SharedPropertyServer::load(int channel, unsigned int transactionId, PersistenceOptions level, bool posting,
                                bool merge)
{
  if (posting &&
      postToOwnThread([=](SharedPropertyServer* self) { self->load(channel, transactionId, level, true, merge); }))
    return;
  loadFile(channel, transactionId, level, merge);
}

void SharedPropertyServer::remove(int channel, unsigned int transactionId, PersistenceOptions level, bool posting)
{
  if (posting &&
      postToOwnThread([=](SharedPropertyServer* self) { self->remove(channel, transactionId, level, true); }))
    return;
  removeFile(channel, transactionId, level);
}

void SharedPropertyServer::answer(int channel, unsigned int transactionId, hx::ErrorID result)
{
  if (channel < 0) {
    // A local caller learns the result from the object itself.
    WriteHold hold(*this);
    mLastIoResult = result;
    return;
  }
  remoteInvoke(sl::AddressLabel(channel), &SharedPropertyRMI::onIoResponse, transactionId, result);
}

void SharedPropertyServer::saveFile(int channel, unsigned int transactionId, PersistenceOptions level)
{
  // The instance name is chosen by whoever subscribed the object: only a
  // plain file name may become a file.
  const std::string name = getInstanceName();
  if (!SlotFile::isPlainFileName(name)) return answer(channel, transactionId, hx::hx_WrongParameter);
  const std::string path = getSharedPropertyMapFilename(name, level);
  if (hx::io::CreatePath(path, true) != hx::NoError) return answer(channel, transactionId, hx::hx_CouldNotOpenDirectory);
  std::string bytes;
  {
    ReadHold hold(*this);
    bytes = SlotFile::write(mSlots);
  }
  answer(channel, transactionId, slotFileStore().get().replace(path, bytes));
}

void SharedPropertyServer::loadFile(int channel, unsigned int transactionId, PersistenceOptions level, bool merge)
{
  const std::string name = getInstanceName();
  if (!SlotFile::isPlainFileName(name)) return answer(channel, transactionId, hx::hx_WrongParameter);
  SlotMap changes;
  std::string bytes;
  hx::ErrorID result = hx::hx_CouldNotOpenFile;
  if (slotFileStore().get().read(getSharedPropertyMapFilename(name, level), bytes))
    result = SlotFile::read(bytes.data(), bytes.size(), changes);
  if (result != hx::NoError) changes.clear();
  if (!merge) asLocalCall([&] { ClearRequest(); });
  if (!changes.empty()) {
    insertSlots(changes);
    remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::OnSetSlotsEvent, changes);
  }
  answer(channel, transactionId, result);
}

void SharedPropertyServer::removeFile(int channel, unsigned int transactionId, PersistenceOptions level)
{
  const std::string name = getInstanceName();
  if (!SlotFile::isPlainFileName(name)) return answer(channel, transactionId, hx::hx_WrongParameter);
  const bool removed = slotFileStore().get().remove(getSharedPropertyMapFilename(name, level));
  answer(channel, transactionId, removed ? hx::NoError : hx::hx_CouldNotWriteFile);
}

hx::ErrorID SharedPropertyServer::getListing(std::list<std::string>& names, const std::string& pattern,
                                             PersistenceOptions level)
{
  names.clear();
  return appendListing(names, pattern, level);
}

hx::ErrorID SharedPropertyServer::appendListing(std::list<std::string>& names, const std::string& pattern,
                                                PersistenceOptions level)
{
  std::list<std::string> all;
  const hx::io::Path folder(getSharedPropertyMapFilename(std::string(), level), false);
  const hx::ErrorID result = folder.ListDirectory(all);
  if (result != hx::NoError) return result;
  for (const std::string& entry : all)
    if (hx::basic_service::EqualsWildcard(entry, pattern)) names.push_back(entry);
  return result;
}

void SharedPropertyServer::scheduleSaveOperation(PersistenceOptions level)
{
  const SlotMap snapshot = getSlots();
  WriteHold hold(*this);
  mScheduledOperation = cSaveOperation;
  mScheduledLevel = level;
  mSnapshot = snapshot;
}

void SharedPropertyServer::scheduleDeleteOperation(PersistenceOptions level)
{
  WriteHold hold(*this);
  mScheduledOperation = cRemoveOperation;
  mScheduledLevel = level;
}

bool SharedPropertyServer::isServiceConnected() const
{
  SmartPtr<sl::RPC_Server> server;
  {
    ReadHold hold(*this);
    server = mRpcServer;
  }
  return server && server->channelState(std::string(cServiceChannelName)) == 3;
}

std::string SharedPropertyServer::getServiceUrpName() const
{
  SmartPtr<sl::RPC_Server> server;
  {
    ReadHold hold(*this);
    server = mRpcServer;
  }
  return server ? server->resolve(std::string(cServiceChannelName)) : std::string();
}

void SharedPropertyServer::onServiceChangedState(int, const std::string&, sl::ConnectorState)
{
  processScheduledOperation();
}

void SharedPropertyServer::processScheduledOperation()
{
  if (!isServiceConnected()) return;
  SmartPtr<sl::RPC_Server> server;
  SmartPtr<SharedPropertyClientProxy> proxy;
  {
    ReadHold hold(*this);
    server = mRpcServer;
    proxy = mServiceProxy;
  }
  if (!proxy && server) {
    const std::string path = getServiceUrpName() + getInstanceName();
    proxy = SmartPtr<SharedPropertyClientProxy>(
        new SharedPropertyClientProxy(path, true, SharedPropertyRMI::cDefaultSyncPeriodMs));
    proxy->setWorkBehaviour(sl::IS_CLIENT);
    server->assignObject(proxy.get());
    proxy->subscribe(path, sl::LifeCycleCfg());
    WriteHold hold(*this);
    mServiceProxy = proxy;
  }
  int operation = cNoOperation;
  PersistenceOptions level = USER;
  SlotMap snapshot;
  {
    ReadHold hold(*this);
    operation = mScheduledOperation;
    level = mScheduledLevel;
    snapshot = mSnapshot;
  }
  if (operation == cNoOperation || !proxy) return;
  if ((proxy->getSubscribtionState() & (SUBSCRIBING | SUBSCRIBED)) == 0) return;
  if (operation == cRemoveOperation) {
    proxy->remove(level);
  } else {
    proxy->addSlots(snapshot);
    proxy->save(level);
  }
  WriteHold hold(*this);
  mScheduledOperation = cNoOperation;
  mSnapshot.clear();
}

SmartPtr<SharedPropertyClientProxy> SharedPropertyServer::getServiceProxy() const
{
  ReadHold hold(*this);
  return mServiceProxy;
}

int SharedPropertyServer::getScheduledOperation() const
{
  ReadHold hold(*this);
  return mScheduledOperation;
}

}  // namespace service::messaging
