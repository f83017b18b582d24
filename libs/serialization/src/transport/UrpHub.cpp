#include "transport/UrpHub.h"

#include "debug/ControlFlow.h"
#include "presentation/RPC_Server.h"
#include "transport/SourceSinkConnector.h"

namespace sl {

UrpHub::UrpHub(RPC_Server& server) { init(server); }

UrpHub::~UrpHub()
{
  hx::debug::traceControlFlow(TRACE_DESTRUCTOR, this);
  disconnect_all();
  exit();
}

void UrpHub::init(RPC_Server& server)
{
  hx::debug::traceControlFlow(TRACE_INIT, this);
  mHubConnector = &static_cast<SourceSinkConnector&>(server);
}

void UrpHub::init(SourceSinkConnector& hub) { mHubConnector = &hub; }

void UrpHub::add(const SmartPtr<SourceSinkConnector>& channel)
{
  hx::debug::traceControlFlow(TRACE_ADD, this);
  if (!channel) return;
  SourceSinkConnector* key = channel.get();
  mChannels.emplace(key, channel);
  channel->mClosedEvent.connect(this, &UrpHub::remove, getThreadInfo());
  if (mHubConnector != nullptr) SourceSinkConnector::connect(*mHubConnector, *channel);
  if (!channel->isConnected()) remove(key);
}

void UrpHub::remove(SourceSinkConnector* channel)
{
  hx::debug::traceControlFlow(TRACE_REMOVE, this);
  if (channel == nullptr) return;
  const auto found = mChannels.find(channel);
  // Only a channel the hub holds is known to be alive here.
  if (found == mChannels.end()) return;
  if (mHubConnector != nullptr) SourceSinkConnector::disconnect(*mHubConnector, *channel);
  const SmartPtr<SourceSinkConnector> released = found->second;
  mChannels.erase(found);
}

void UrpHub::closeAndRemoveAll(hx::ErrorID reason)
{
  hx::debug::traceControlFlow(TRACE_CLOSE_AND_REMOVE_ALL, this);
  disconnect_all();
  while (!mChannels.empty()) {
    const SmartPtr<SourceSinkConnector> channel = mChannels.begin()->second;
    channel->close(reason);
    remove(channel.get());
  }
}

void UrpHub::exit()
{
  hx::debug::traceControlFlow(TRACE_EXIT, this);
  closeAndRemoveAll(hx::hx_Quit);
}

}  // namespace sl
