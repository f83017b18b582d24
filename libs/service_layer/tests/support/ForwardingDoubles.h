#pragma once
// Doubles around the port redirection: a JSON-RPC link and a server
// connection whose state the test sets and whose calls it answers, and a
// port redirection service whose working state the test sets and whose
// forwarding requests it answers. All are used on their owner's thread;
// the recorded calls are read there too.
#include "FakeNetwork.h"
#include "network/PortRedirectionService.h"
#include "rpc/RpcService.h"
#include "time/DateTime.h"
#include "transport/Url.h"

#include <string>
#include <vector>

namespace service::testing {

class FakeRpc : public service::RpcService {
public:
  struct Call {
    std::string method;
    std::string params;
    ResultCallback onResult;
    ErrorCallback onError;
  };

  void setConnected(bool connected)
  {
    mConnected = connected;
    notifyChange();
  }

  void rpc2server(const std::string& method, const std::string& params, const ResultCallback& onResult,
                  const ErrorCallback& onError) override
  {
    calls.push_back({method, params, onResult, onError});
  }
  void res2server(const std::string&, const std::string&, const ResultCallback&, const ErrorCallback&) override {}
  void rpc2client(const middleware::Addr&, const std::string&, const ResultCallback&, const ErrorCallback&) override
  {
  }
  void res2client(const middleware::Addr&, const std::string&, const ResultCallback&, const ErrorCallback&) override
  {
  }
  bool isConnecting() const override { return false; }
  bool isConnected() const override { return mConnected; }
  const std::string& home() const override { return mHome; }
  hx::time::DateTime currentServerTime() const override { return hx::time::DateTime(); }
  hx::time::DateTime connectServerTime() const override { return hx::time::DateTime(); }
  unsigned int sentMsgs() const override { return 0; }
  unsigned int recMsgs() const override { return 0; }
  void setTimeOutMs(unsigned int) override {}
  middleware::RpcReceiver* rcv() override { return nullptr; }

  std::vector<Call> calls;

private:
  bool mConnected = false;
  std::string mHome;
};

// The server connection: the state of FakeNetwork, and the forwarding
// requests recorded for the test to answer.
class FakeForwardingNetwork : public FakeNetwork {
public:
  struct Forwarding {
    sl::Url target;
    std::string remoteAddress;
    OnListening onListening;
    OnError onError;
  };

  void addLocalPortForwarding(const sl::Url& target, const OnListening& onListening, const OnError& onError) override
  {
    local.push_back({target, std::string(), onListening, onError});
  }
  void addRemotePortForwarding(const sl::Url& target, const std::string& remoteAddress,
                               const OnListening& onListening, const OnError& onError) override
  {
    remote.push_back({target, remoteAddress, onListening, onError});
  }

  std::vector<Forwarding> local;
  std::vector<Forwarding> remote;
};

class FakePortRedirection : public service::PortRedirectionService {
public:
  struct Request {
    sl::Url local;
    OnUrl onSuccess;
    OnError onFailure;
  };

  void setWorking(bool working)
  {
    mWorking = working;
    notifyChange();
  }
  void addLocalPortForwarding(const sl::Url&, const OnUrl&, const OnError&) override {}
  void addRemotePortForwarding(const sl::Url& local, const OnUrl& onSuccess, const OnError& onFailure) override
  {
    requests.push_back({local, onSuccess, onFailure});
  }
  bool isWorking() const override { return mWorking; }

  std::vector<Request> requests;

private:
  bool mWorking = false;
};

}  // namespace service::testing
