#pragma once
// service::IPC_Subscribers: the open subscription calls on one object
// served by an IPC server, by caller key, with every change sent to all of
// them as one more answer. The first answer of a subscription is always the
// current state. A subscriber whose caller is gone is found by a broadcast:
// its answer cannot be written (the server's endpoint reports a last error)
// and it is dropped right after; the others stay.
//
// Holds the server service alive, so the endpoint the callbacks answer
// through outlives every subscriber. Destroying the list calls no callback.
//
// Thread rule: bound to the thread that creates it (the served object's);
// no lock. The callbacks are called directly.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "middleware/ipc/IPC_Subscriber.h"
#include "policies/SingleThreadPolicy.h"

#include <map>
#include <string>

namespace sl {
class Args;
}

namespace service {

class IPC_ServerService;

class IPC_Subscribers : private hx::SingleThreadPolicy, public std::map<std::string, IPC_Subscriber> {
public:
  explicit IPC_Subscribers(const SmartPtr<IPC_ServerService>& server);
  ~IPC_Subscribers() override;

  // Stores the subscriber under its key, silently replacing one with the
  // same key, then answers it once with the compact text of `current`.
  void subscribe(const IPC_Subscriber& subscriber, const sl::Args& current);
  // Found: ends that subscription with hx_CanceldSubscription, removes it,
  // then answers the unsubscribe call "[]". Not found: fails the
  // unsubscribe call with hx_DoesNotExists and changes nothing.
  void unsubscribe(const std::string& key, const IPC_Subscriber::OnSuccess& onSuccess,
                   const IPC_Subscriber::OnFailure& onFailure);
  // The compact text of `values` to every subscriber in key order; drops
  // each one whose answer was not delivered.
  void broadcastSuccess(const sl::Args& values);
  // The same with the compact text already made.
  void broadcastSuccess(const std::string& text);
  // Ends every subscription with `error` in key order and empties the list.
  void broadcastFailure(hx::ErrorID error);

private:
  bool lastAnswerFailed() const;

  SmartPtr<IPC_ServerService> mServer;
};

}  // namespace service
