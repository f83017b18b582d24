#pragma once
// service::IPC_ServerService, "IPC_ServerService": makes this process
// reachable by the program's other processes. Created, it listens at once
// on 127.0.0.1 (port 18700 + 10 x session + a random 0..9; the listener
// moves to a random port when that one is taken) with a JSON-RPC endpoint
// whose receiver (rcv) holds the methods this process offers.
//
// Only a peer that offers this server's session token is admitted: a
// connection without it, or with another, is closed before any handler
// runs. With publishing on (listen), the listening URL is written to the
// per-user settings under the name function's key ("/" while not
// listening: at listen before the port is open, and at shutdown), and the
// token under the key beside it (tokenKeyOf), removed again with "/". The
// settings file is made owner-only (0600, on the open file) before the
// token is written; when it cannot be claimed (a link, another user's
// file) nothing is written and the refusal is logged. A process that hands
// its address on otherwise (publishing off) passes listenAddr() and
// listenToken() together.
//
// Shutdown writes "/" (publishing on), closes every client channel and
// waits for them, at most cShutdownWaitMs, keeping the thread's queue (and
// on the main thread its events) running.
//
// Thread rule: that of Service; the thread needs a queue.
#include "delegate/SmartPtr.h"
#include "service/Service.h"
#include "transport/Url.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

class SettingsPersister;

namespace service {

class IPC_ServerFactory;
class NetworkConnectionService;

namespace middleware {
class RpcEndpoint;
class RpcReceiver;
}  // namespace middleware

class IPC_ServerService : public Service {
public:
  static constexpr const char cServiceName[] = "IPC_ServerService";
  static constexpr unsigned int cReplyTimeOutMs = 15000;
  static constexpr unsigned int cShutdownWaitMs = 5000;
  static constexpr unsigned int cFirstPort = 18700;
  using NameFunction = boost::function<std::string()>;

  IPC_ServerService();
  ~IPC_ServerService() override;

  void onCreationDone() override;
  void onShutdownBegin() override;

  // Builds the factory, the connection service and the endpoint, and so
  // starts listening.
  void setupListen();
  // Stores both (the last call counts), then writes "/" and, when
  // listening has started already, the URL. With `publish` false nothing
  // is ever written.
  void listen(const NameFunction& name, bool publish);
  // Writes the URL's text under the key (with the token when the URL is
  // valid, removing it otherwise), when publishing is on and `name` is set.
  void tryWriteToSettings(const NameFunction& name, const sl::Url& url);
  void publishListeningAddrIfValid();
  void onListenStarted();

  // A name function is set and the listening URL has a host and a port > 0.
  bool isListening() const;
  sl::Url listenAddr() const;
  // The token a client must offer; empty before setupListen.
  std::string listenToken() const;
  bool hasClients() const;
  void disconnectAllClients();
  middleware::RpcReceiver* rcv();
  hx::ErrorID lastError() const;
  const SmartPtr<middleware::RpcEndpoint>& endpoint() const { return mEndpoint; }

  // The per-user settings store, its file claimed owner-only (0600, folder
  // 0700) first; empty (logged) when the file cannot be claimed. Secrets
  // such as session tokens are written only there.
  static boost::shared_ptr<SettingsPersister> ownerOnlyUserStore();

private:
  bool isValid(const sl::Url& url) const;

  SmartPtr<NetworkConnectionService> mConnection;
  SmartPtr<middleware::RpcEndpoint> mEndpoint;
  IPC_ServerFactory* mFactory = nullptr;
  NameFunction mName;
  bool mPublish = false;
};

}  // namespace service
