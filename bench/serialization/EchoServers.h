#pragma once
// Two RPC servers ("near" and "far"), each on a work thread of its own, with
// one echo object under the same name in each: what the round-trip
// benchmarks of the RPC server and of the binary channel share. Joining the
// two servers is left to the benchmark (directly, or through a channel).
// The servers are destroyed, then their threads finished, when the pair
// ends; whatever the benchmark joined to them must be gone by then.
#include "presentation/IExternizable.h"
#include "presentation/RPC_Server.h"
#include "threading/ThreadInfo.h"
#include "threading/ThreadObj.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace bench {

// A count with a waiter: arrivals on a server's thread, waits on the
// benchmark's.
struct Counter {
  void add(std::uint64_t n = 1)
  {
    std::lock_guard<std::mutex> hold(lock);
    count += n;
    changed.notify_all();
  }
  void waitFor(std::uint64_t target)
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return count >= target; });
  }
  std::uint64_t current()
  {
    std::lock_guard<std::mutex> hold(lock);
    return count;
  }
  std::mutex lock;
  std::condition_variable changed;
  std::uint64_t count = 0;
};

// Answers a ping with a pong to its caller; counts pongs, one-way calls and
// the bytes of bulk calls on its counter.
class Echo : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(Echo)

public:
  using SlBaseClass = sl::IExternizable;
  using sl::IExternizable::IExternizable;
  static void reflectClass(sl::ClassRecipe<Echo>& recipe)
  {
    recipe.method("PingRequest", sl::METHOD_REQUEST, &Echo::PingRequest);
    recipe.method("OnPingResponse", sl::METHOD_RESPONSE, &Echo::OnPingResponse);
    recipe.method("CountRequest", sl::METHOD_REQUEST, &Echo::CountRequest);
    recipe.method("BulkRequest", sl::METHOD_REQUEST, &Echo::BulkRequest);
  }
  void PingRequest(const std::string& text) { remoteInvoke(sl::AddressLabel(), &Echo::OnPingResponse, text); }
  void OnPingResponse(const std::string&) { mCounter->add(); }
  void CountRequest(int) { mCounter->add(); }
  void BulkRequest(const hx::mem::MemoryAtomList& bytes, int) { mCounter->add(bytes.size()); }
  Counter* mCounter = nullptr;
};

class EchoServers {
public:
  EchoServers() : mNear("near", false, true), mFar("far", false, true)
  {
    mNear.Start();
    mFar.Start();
    nearServer = sl::RPC_Server::Create("near", false, false, false, {},
                                        sl::ChannelAttributes{sl::CB_RPC_SERVER, "RPC_Server", mNear.getHandle()});
    farServer = sl::RPC_Server::Create("far", false, false, false, {},
                                       sl::ChannelAttributes{sl::CB_RPC_SERVER, "RPC_Server", mFar.getHandle()});
    nearEcho = new Echo(std::string("echo"));
    nearEcho->mCounter = &answers;
    nearServer->assignObject(nearEcho.get());
    farEcho = new Echo(std::string("echo"));
    farEcho->mCounter = &received;
    farServer->assignObject(farEcho.get());
  }
  ~EchoServers()
  {
    nearEcho.reset();
    farEcho.reset();
    sl::RPC_Server::Destroy(nearServer);
    sl::RPC_Server::Destroy(farServer);
    mNear.FinishThread();
    mFar.FinishThread();
  }
  EchoServers(const EchoServers&) = delete;
  EchoServers& operator=(const EchoServers&) = delete;

  sl::RPC_Server* nearServer = nullptr;
  sl::RPC_Server* farServer = nullptr;
  // The near object calls, the far one answers.
  SmartPtr<Echo> nearEcho;
  SmartPtr<Echo> farEcho;
  // Pongs at the near object; requests (or bulk bytes) at the far one.
  Counter answers;
  Counter received;

private:
  hx::threading::ThreadObj mNear;
  hx::threading::ThreadObj mFar;
};

}  // namespace bench
