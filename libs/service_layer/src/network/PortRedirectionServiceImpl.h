#pragma once
// service::PortRedirectionServiceImpl: the port redirection service over the
// registry's "NetworkConnectionService" (which makes the forwardings) and
// "RpcService" (which asks the server for its address).
//
// Remote forwardings are shared per key "<local server>:<local port>#<server
// address>": the first request of a key asks the connection, later ones
// join the request under way or get the stored URL (posted). A failure of a
// key, also one reported after its success, reaches every sponsor of the
// key once and forgets the key, so the next request asks anew. Nothing is
// retried. At shutdown every sponsor gets hx_UserCanceldAction once; the
// connection keeps its forwardings.
//
// The server's address: on every change of either watched service while
// both are connected, "utils::getServerAddress" is asked; an answer that
// arrives while both are still connected and gives an address (see
// ServerAddressAnswer.h; an empty list, or one that is not a list of texts,
// gives none) is stored; a failed call, and an answer without an address,
// change nothing. Either service not connected clears the address. Every
// change of the address is one change notification, and nothing else
// notifies.
//
// A missing watched service counts as not connected.
//
// Thread rule: that of Service; the connection's and the RPC link's answers
// are taken on the service's thread, and dropped once the service is gone.
#include "network/PortRedirectionService.h"
#include "transport/Url.h"

#include <map>
#include <memory>
#include <string>

namespace service {

class NetworkConnectionService;
class RpcService;

class PortRedirectionServiceImpl : public PortRedirectionService {
public:
  static constexpr const char cServerAddressMethod[] = "utils::getServerAddress";

  struct Sponsor {
    OnUrl onSuccess;
    OnError onFailure;
  };

  PortRedirectionServiceImpl();
  ~PortRedirectionServiceImpl() override;

  void onCreationDone() override;
  void onShutdownBegin() override;

  void addLocalPortForwarding(const sl::Url& target, const OnUrl& onSuccess, const OnError& onFailure) override;
  void addRemotePortForwarding(const sl::Url& local, const OnUrl& onSuccess, const OnError& onFailure) override;
  bool isWorking() const override;
  // Both watched services connected.
  bool isConnected() const;
  bool hasServerIP() const { return !mServerIP.empty(); }
  const std::string& serverIP() const { return mServerIP; }

  // The key of `local` under the present server address.
  std::string forwardingKey(const sl::Url& local) const;

private:
  void verifyServerIP();
  void gatherServerIP();
  void resetServerIP();
  void setServerIPifStillConnected(const std::string& answer);
  void onAddRemotePortForwardingSuccess(const sl::Url& remote, const std::string& key);
  void onAddRemotePortForwardingFailed(hx::ErrorID error, const std::string& key);
  void signalizeSuccess(const std::string& key, const Sponsor& sponsor, const sl::Url& remote);
  void signalizeFailure(const Sponsor& sponsor, hx::ErrorID error);
  void finishAllRedirects();

  SmartPtr<RpcService> mRpc;
  SmartPtr<NetworkConnectionService> mConnection;
  std::string mServerIP;
  std::multimap<std::string, Sponsor> mPending;
  std::multimap<std::string, Sponsor> mEstablished;
  std::map<std::string, sl::Url> mRemoteUrls;
  // Cleared when the service goes: answers that come later find nobody.
  std::shared_ptr<PortRedirectionServiceImpl*> mSelf;
};

}  // namespace service
