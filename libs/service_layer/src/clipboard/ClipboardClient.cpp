#include "clipboard/ClipboardClient.h"

#include "block_device/BlockDeviceStreamClient.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "threading/ReaderWriterHolds.h"

namespace service {

using block_device::BlockDeviceStreamClient;
using hx::threading::WriteHold;

ClipboardClient::ClipboardClient() = default;

ClipboardClient::~ClipboardClient() { disconnect_all(); }

void ClipboardClient::reflectClass(sl::ClassRecipe<ClipboardClient>& recipe) { recipe.behaviour(sl::IS_CLIENT); }

void ClipboardClient::onFinishReflectionSetup(sl::TypeInfo* record)
{
  record->SetXmlName("UrpClipboardClient");
  sl::IExternizable::onFinishReflectionSetup(record);
}

void ClipboardClient::configureTypeRepository(sl::TypeRepository& types)
{
  types.SetType(getStaticTypeInfo());
  types.SetType(BlockDeviceStreamClient::getStaticTypeInfo());
  types.SetType(sl::presentation::WeakReferenceData::getStaticTypeInfo());
}

std::pair<SmartPtr<BlockDeviceStreamClient>, std::uint32_t> ClipboardClient::createStream(const std::string& format,
                                                                                          unsigned int contentId)
{
  WriteHold hold(*this);
  mLastResult = hx::NoError;
  const std::string hash = createHash(format, contentId);
  const SmartPtr<sl::RPC_Server> server = mRpcServer;
  // On the server the stream client joins the stream object cache: the
  // first of a hash becomes its master, every later one a slave.
  auto made = SmartPtr<BlockDeviceStreamClient>(new BlockDeviceStreamClient(*this, hash));
  if (server) server->assignObject(made.get());
  const std::uint32_t id = sl::AddressLabel::CreateTransactionId();
  if (made->isSlave()) {
    auto* master = dynamic_cast<BlockDeviceStreamClient*>(made->getMaster());
    if (master != nullptr) {
      const std::uint32_t state = master->getSubscribtionState();
      if ((state & (SUBSCRIBING | SUBSCRIBED)) == 0) {
        master->setSubscribtionState(master->getSubscribtionState(), getHomeChannel(), false, hx::NoError);
        master->setRootSubscribtion();
        createStreamRequest(id, master->getInstanceName(), format, contentId);
      }
    }
    return {made, id};
  }
  createStreamRequest(id, made->getInstanceName(), format, contentId);
  SmartPtr<BlockDeviceStreamClient> slave(new BlockDeviceStreamClient(*this, hash));
  if (server) server->assignObject(slave.get());
  // The master stays alive through its slaves.
  return {slave, id};
}

void ClipboardClient::setDataByReferenceRequest(const FormatList& formats, unsigned int contentId,
                                                const WeakReference& source)
{
  setDataByReferenceRequest(sl::AddressLabel::CreateTransactionId(), formats, contentId, source);
}

}  // namespace service
