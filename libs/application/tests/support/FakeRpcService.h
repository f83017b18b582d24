#pragma once
// A stand-in for the RPC service, entered under "RpcService" in a registry:
// a home name, a connected switch announced through the change signal, a
// real receiver for the methods this process registers, a server clock the
// test sets (serverTime), and a log of the calls to other clients, whose
// callbacks the test answers itself. Test thread only.
#include "middleware/common/Addr.h"
#include "middleware/common/RpcReceiver.h"
#include "rpc/RpcService.h"

#include <memory>
#include <string>
#include <vector>

namespace application::testing {

class FakeRpcService : public ::service::RpcService {
public:
  struct ClientCall {
    std::string addr;  // "endpoint/obj::foo"
    std::string params;
    bool subscription = false;
    ResultCallback onResult;
    ErrorCallback onError;
  };

  explicit FakeRpcService(const std::string& home) : mHome(home), mReceiver(new ::service::middleware::RpcReceiver) {}

  void setConnected(bool connected)
  {
    mConnected = connected;
    notifyChange();
  }

  void rpc2server(const std::string&, const std::string&, const ResultCallback&, const ErrorCallback&) override {}
  void res2server(const std::string&, const std::string&, const ResultCallback&, const ErrorCallback&) override {}
  void rpc2client(const ::service::middleware::Addr& addr, const std::string& params, const ResultCallback& onResult,
                  const ErrorCallback& onError) override
  {
    calls.push_back(ClientCall{addr.addr(), params, false, onResult, onError});
  }
  void res2client(const ::service::middleware::Addr& addr, const std::string& params, const ResultCallback& onResult,
                  const ErrorCallback& onError) override
  {
    calls.push_back(ClientCall{addr.addr(), params, true, onResult, onError});
  }
  // What currentServerTime answers.
  hx::time::DateTime serverTime;
  bool isConnecting() const override { return false; }
  bool isConnected() const override { return mConnected; }
  const std::string& home() const override { return mHome; }
  hx::time::DateTime currentServerTime() const override { return serverTime; }
  hx::time::DateTime connectServerTime() const override { return hx::time::DateTime(); }
  // What sentMsgs and recMsgs answer.
  unsigned int sent = 0;
  unsigned int received = 0;
  unsigned int sentMsgs() const override { return sent; }
  unsigned int recMsgs() const override { return received; }
  void setTimeOutMs(unsigned int) override {}
  ::service::middleware::RpcReceiver* rcv() override { return mReceiver.get(); }

  std::vector<ClientCall> calls;

private:
  std::string mHome;
  bool mConnected = true;
  std::unique_ptr<::service::middleware::RpcReceiver> mReceiver;
};

}  // namespace application::testing
