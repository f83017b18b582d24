#pragma once
// sl::UrpHub: keeps the binary channels of one screen-sharing endpoint
// joined to its hub multiplexer (normally the endpoint's RPC server). The
// hub owns each channel it is given, joins it, and separates and releases
// it as soon as the channel reports that its stack closed; exit closes and
// releases all of them. Its operations leave control-flow traces in slots
// 50 to 55 of hx::debug::gControlFlow.
//
// Thread rule: no lock; construct it and call add and exit on one thread
// with a queue (the endpoint's). Closed events of the channels, fired on
// their network thread, reach remove through that thread's queue.
//
// Bad input: a channel that is closed already when added is joined and at
// once separated and released; removing a channel the hub does not hold
// only separates it.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "policies/SingleThreadPolicy.h"

#include <map>

namespace sl {

class RPC_Server;
class SourceSinkConnector;

class UrpHub : public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
  enum TracePoint : unsigned {
    TRACE_INIT = 50,
    TRACE_DESTRUCTOR = 51,
    TRACE_EXIT = 52,
    TRACE_ADD = 53,
    TRACE_CLOSE_AND_REMOVE_ALL = 54,
    TRACE_REMOVE = 55,
  };

  explicit UrpHub(RPC_Server& server);
  // Disconnects its slots, then exit.
  ~UrpHub() override;
  UrpHub(const UrpHub&) = delete;
  UrpHub& operator=(const UrpHub&) = delete;

  void init(RPC_Server& server);
  void init(SourceSinkConnector& hub);
  // Takes the channel into the hub (a second add changes nothing) and joins it.
  void add(const SmartPtr<SourceSinkConnector>& channel);
  // Separates the channel and releases the hub's reference.
  void remove(SourceSinkConnector* channel);
  // Stops listening to the channels, closes each with `reason` and removes it.
  void closeAndRemoveAll(hx::ErrorID reason);
  // closeAndRemoveAll(hx_Quit).
  void exit();

  std::size_t size() const { return mChannels.size(); }
  bool holds(SourceSinkConnector* channel) const { return mChannels.count(channel) != 0; }

private:
  SourceSinkConnector* mHubConnector = nullptr;
  std::map<SourceSinkConnector*, SmartPtr<SourceSinkConnector>> mChannels;
};

}  // namespace sl
