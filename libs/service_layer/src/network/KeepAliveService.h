#pragma once
// service::KeepAliveService, under the name "KeepAliveService": keeps
// traffic on the server link. Its timer ticks from creation on, every
// cDefaultPeriodMs at first; while enabled, every tick sends the
// argument-less echo of the "LoopbackService" (looked up on every tick),
// whether or not the previous one was answered. Answers and failures are
// dropped without a trace: losing the link is the server connection's
// business.
//
// enable(period) and disable() change the period through the timer's
// changePeriod: a new period restarts the timer and ticks at once (so
// enabling with a new period sends at once), the running period changes
// nothing. After onShutdownBegin no tick reaches the service, not even one
// already queued.
//
// Thread rule: bound to the thread that creates it (the main thread);
// ticks, enable and disable run there. No lock.
#include "service/Service.h"

#include <boost/shared_ptr.hpp>

namespace hx::time {
class PeriodicTimer;
}

namespace service {

class KeepAliveService : public Service {
public:
  static constexpr const char cServiceName[] = "KeepAliveService";
  static constexpr unsigned int cDefaultPeriodMs = 5000;

  KeepAliveService();
  ~KeepAliveService() override;

  void onCreationDone() override;
  void onShutdownBegin() override;

  // Virtual so that a stand-in can take the calls of the server connection.
  virtual void enable(unsigned int periodMs);
  // Stops the echoes; the ticks go back to cDefaultPeriodMs.
  void disable();
  bool enabled() const { return mEnabled; }

  void onTimer();

private:
  boost::shared_ptr<hx::time::PeriodicTimer> mTimer;
  bool mEnabled = false;
};

}  // namespace service
