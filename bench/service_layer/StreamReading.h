#pragma once
// What the file-stream benchmarks share to read a stream server's device
// from another RPC server: the anchor objects that parent the streams, a
// polling wait, and the subscription of a master and the opening of a
// slave of one hash for reading.
#include "block_device/BlockDeviceStreamClient.h"
#include "presentation/IExternizable.h"
#include "presentation/RPC_Server.h"

#include <chrono>
#include <string>
#include <thread>

namespace bench {

inline SmartPtr<sl::IExternizable> anchorOf(sl::BehaviourTraitsConstants behaviour)
{
  SmartPtr<sl::IExternizable> made(new sl::IExternizable(std::string("bench")));
  made->setWorkBehaviour(behaviour);
  return made;
}

// Waits, polling, for `done`; false once `limit` has passed.
template <class F>
bool waitFor(F done, std::chrono::seconds limit = std::chrono::seconds(60))
{
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

struct StreamForReading {
  SmartPtr<service::block_device::BlockDeviceStreamClient> master;
  SmartPtr<service::block_device::BlockDeviceStreamClient> slave;
  // Why it did not open, for the benchmark's SkipWithError; null when open.
  const char* error = nullptr;
};

// A master of `hash` on `server` subscribed to the stream server `home`, and
// a slave of the same hash opened for reading.
inline StreamForReading openForReading(sl::IExternizable& parent, sl::RPC_Server& server, const std::string& hash,
                                       const std::string& home)
{
  using service::block_device::BlockDeviceStreamClient;
  StreamForReading stream;
  stream.master = new BlockDeviceStreamClient(parent, hash);
  server.assignObject(stream.master.get());
  // Right after the channel is granted the servers may not know their way
  // to each other yet: the subscription is asked again until they do.
  hx::ErrorID asked = hx::NoError;
  waitFor([&] {
    asked = stream.master->subscribe(home, sl::LifeCycleCfg());
    return asked != hx::sl_NoDirectConnectionPossible;
  });
  if (asked != hx::NoError ||
      !waitFor([&] { return (stream.master->getSubscribtionState() & sl::IExternizable::SUBSCRIBED) != 0; })) {
    stream.error = "the master did not subscribe";
    return stream;
  }
  stream.slave = new BlockDeviceStreamClient(parent, hash);
  server.assignObject(stream.slave.get());
  if (stream.slave->open(service::block_device::StreamMode::READ) == BlockDeviceStreamClient::cRefused ||
      !waitFor([&] { return stream.slave->openMode() != 0u; }))
    stream.error = "the stream did not open";
  return stream;
}

}  // namespace bench
