#include "middleware/ipc/IPC_ServerService.h"

#include "CooperativeSleep.h"
#include "io/SettingsPersister.h"
#include "io/unix/PosixFiles.h"
#include "log/FullLog.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "middleware/ipc/IPC_ServerFactory.h"
#include "middleware/ipc/IpcNames.h"
#include "middleware/ipc/LocalConnectionService.h"
#include "threading/SessionQueries.h"
#include "threading/Thread.h"
#include "time/Clock.h"

#include <boost/scoped_ptr.hpp>

#include <QFileInfo>

#include <cstdlib>

namespace service {

namespace {

constexpr mode_t cStoreFileMode = 0600;
constexpr mode_t cStoreFolderMode = 0700;

}  // namespace

boost::shared_ptr<SettingsPersister> IPC_ServerService::ownerOnlyUserStore()
{
  const QFileInfo file(QString::fromStdString(SettingsPersister::userSettingsInRegistryFile()));
  const std::string folder = file.absolutePath().toStdString();
  hx::ErrorID rc = hx::NoError;
  if (!QFileInfo(file.absolutePath()).isDir()) rc = hx::io::posix::createFolders(folder, cStoreFolderMode);
  if (rc == hx::NoError) rc = hx::io::posix::claimOwnEntry(file.absoluteFilePath().toStdString(), false, cStoreFileMode);
  if (rc != hx::NoError) {
    HX_LOG(hx::LogError) << "the per-user settings file is not usable, nothing secret is written to it: " << rc;
    return boost::shared_ptr<SettingsPersister>();
  }
  return SettingsPersister::createUserSettingsInRegistry();
}

IPC_ServerService::IPC_ServerService() = default;

IPC_ServerService::~IPC_ServerService()
{
  disconnect_all();
  mEndpoint.reset();
  mConnection.reset();
}

void IPC_ServerService::onCreationDone()
{
  Service::onCreationDone();
  setupListen();
}

void IPC_ServerService::setupListen()
{
  const int session = hx::threading::getSession(hx::threading::GetCurrentProcessID());
  const unsigned int port = cFirstPort + 10u * static_cast<unsigned int>(session) +
                            static_cast<unsigned int>(std::rand() % 10);
  auto* factory = new IPC_ServerFactory(sl::Url::createFromServerAndPort("127.0.0.1", port));
  mFactory = factory;
  factory->changeSignal().connect(this, &IPC_ServerService::onListenStarted, getThreadInfo());
  factory->notifyChange();
  mConnection = new LocalConnectionService;
  boost::scoped_ptr<middleware::JSON_ChannelFactory> owned(factory);
  auto* endpoint = new middleware::RpcEndpointOverTransportLayer(mConnection, owned, cReplyTimeOutMs);
  mEndpoint = endpoint;
  endpoint->onCreationDone();
  endpoint->home(serverHomeName());
}

void IPC_ServerService::listen(const NameFunction& name, bool publish)
{
  mName = name;
  mPublish = publish;
  tryWriteToSettings(mName, sl::Url());
  publishListeningAddrIfValid();
}

void IPC_ServerService::tryWriteToSettings(const NameFunction& name, const sl::Url& url)
{
  if (!mPublish || name.empty()) return;
  const std::string key = name();
  const boost::shared_ptr<SettingsPersister> store = ownerOnlyUserStore();
  if (!store) return;
  const std::string text = url.toString();
  store->setValue(key, QVariant(QString::fromStdString(text)));
  if (isValid(url))
    store->setValue(tokenKeyOf(key), QVariant(QString::fromStdString(mFactory->token())));
  else
    store->remove(QString::fromStdString(tokenKeyOf(key)));
  store->sync();
}

void IPC_ServerService::publishListeningAddrIfValid()
{
  if (mFactory && isValid(mFactory->listeningUrl())) tryWriteToSettings(mName, mFactory->listeningUrl());
}

void IPC_ServerService::onListenStarted() { publishListeningAddrIfValid(); }

bool IPC_ServerService::isValid(const sl::Url& url) const
{
  return !mName.empty() && mFactory && !url.getServer().empty() && url.getPortAsInt() > 0;
}

bool IPC_ServerService::isListening() const { return mFactory && isValid(mFactory->listeningUrl()); }

sl::Url IPC_ServerService::listenAddr() const { return mFactory ? mFactory->listeningUrl() : sl::Url(); }

std::string IPC_ServerService::listenToken() const { return mFactory ? mFactory->token() : std::string(); }

bool IPC_ServerService::hasClients() const { return mEndpoint && mEndpoint->isConnected(); }

void IPC_ServerService::disconnectAllClients()
{
  if (mEndpoint) static_cast<middleware::RpcEndpointOverTransportLayer*>(mEndpoint.get())->resetConnections();
}

middleware::RpcReceiver* IPC_ServerService::rcv() { return mEndpoint ? &mEndpoint->rcv() : nullptr; }

hx::ErrorID IPC_ServerService::lastError() const { return mEndpoint ? mEndpoint->lastError() : hx::NoError; }

void IPC_ServerService::onShutdownBegin()
{
  disconnect_all();
  if (mFactory && isValid(mFactory->listeningUrl())) {
    tryWriteToSettings(mName, sl::Url());
    if (mEndpoint && mEndpoint->isConnected()) {
      mConnection->disconnect();
      const std::uint64_t until = hx::time::time_ms() + cShutdownWaitMs;
      while (mEndpoint->isConnected() && hx::time::time_ms() < until) performSleepEx(1);
    }
  }
  Service::onShutdownBegin();
}

}  // namespace service
