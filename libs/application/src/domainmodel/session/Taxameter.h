#pragma once
// application::dm::Taxameter ("Taxameter", "1.1"): the support-time meter
// of a session, whole seconds of server time while it runs. The process
// that owns the session owns the meter, ticks it once a second on its own
// thread and publishes its state; every other participant holds a copy
// that follows the publication.
//
// A tick adds the server time since the start or the last tick, rounded
// to whole seconds (499 ms add nothing, 500 to 1499 ms one second); the
// remainder is dropped. When the server time steps back (the link measured
// its offset to the server again) a tick adds nothing, and the next one
// counts from the new time. The time between stop and the next start is
// never counted. The change signal fires only when the counted seconds or
// the state really change, so an equal value publishes nothing.
//
// Published form: a complex value of elapsed seconds (double), the state
// (0 or 1) and the additional seconds (double, from "1.1" on or for the
// any-version); an older form leaves the additional seconds as they are.
//
// Thread rule: the thread that creates it; the timer thread only posts the
// tick there, so nothing runs concurrently. No locks.
#include "domainmodel/DistributedDO.h"
#include "time/DateTime.h"

#include <cstdint>
#include <memory>
#include <string>

namespace hx::time {
class PeriodicTimer;
}

namespace application::dm {

class Taxameter : public DistributedDO {
public:
  static constexpr const char* cTypeName = "Taxameter";
  static constexpr const char* cVersion = "1.1";
  // The tick of a running meter.
  static constexpr unsigned cTickMs = 1000;

  enum TaxameterState : std::int32_t {
    STOPPED = 0,
    RUNNING = 1,
  };

  Taxameter();
  ~Taxameter() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  void onCreationDone() override;
  // Drops every connection, stops the meter and its timer, then the base's
  // step.
  void onShutdownBegin() override;

  void serialize(sl::Message& message) const override;
  using DistributedDO::deserialize;
  void deserialize(sl::Message& message, const tirem::VersionInfo& version) override;

  // Running already: nothing. Otherwise takes the server time as the base,
  // starts the timer (whose first, immediate call adds nothing) and runs.
  virtual void start();
  // Stopped; the counted seconds stay.
  virtual void stop();
  // Stopped, counted and additional seconds 0.
  virtual void reset();
  virtual bool isRunning() const { return m_state == RUNNING; }
  // The seconds shown: counted plus additional seconds, + 0.5, truncated.
  virtual std::int64_t elapsedSeconds() const;
  virtual TaxameterState state() const { return m_state; }
  virtual bool isState(TaxameterState state) const { return m_state == state; }
  // Each stores the value and fires the change signal only when it differs.
  virtual void setElapsedSeconds(double seconds);
  virtual void setState(TaxameterState state);

  void addElapsedSeconds(double seconds) { setElapsedSeconds(m_elapsed + seconds); }
  // The additional seconds, without a change signal (also the setter of
  // the repository's typed creation).
  void set(double additionalSeconds) { m_additionalSeconds = additionalSeconds; }
  // The RPC service's server time; this machine's clock without one.
  hx::time::DateTime currentServerTime() const;
  void stopTimer() { stop(); }

  double counted() const { return m_elapsed; }
  double additionalSeconds() const { return m_additionalSeconds; }

private:
  static void tick(Taxameter* meter, std::shared_ptr<hx::delegate::comfort::ReceiverWatch> watch);
  void createAndStartTimer();
  void onTimer();

  TaxameterState m_state = STOPPED;
  std::unique_ptr<hx::time::PeriodicTimer> m_timer;
  hx::time::DateTime m_lastServerTime;
  double m_elapsed = 0;
  double m_additionalSeconds = 0;
};

}  // namespace application::dm
