#include "domainmodel/session/Taxameter.h"

#include <cmath>
#include <limits>

#include "delegate/ReceiverWatch.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/user/StoredVersion.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"
#include "rpc/RpcService.h"
#include "startup/VersionInfo.h"
#include "time/PeriodicTimer.h"

namespace application::dm {
namespace {

std::int64_t totalMs(const hx::time::DateTime& time)
{
  return time.seconds() * 1000 + static_cast<std::int64_t>(time.milliseconds());
}

}  // namespace

Taxameter::Taxameter() : m_timer(std::make_unique<hx::time::PeriodicTimer>()) {}

Taxameter::~Taxameter()
{
  // Ticks still queued find the watch dead before the timer waits for them.
  disconnect_all();
  m_timer->stopTimer();
}

void Taxameter::onCreationDone() { DistributedDO::onCreationDone(); }

void Taxameter::onShutdownBegin()
{
  disconnect_all();
  setState(STOPPED);
  m_timer->stopTimer();
  DistributedDO::onShutdownBegin();
  disconnect_all();
}

void Taxameter::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, cTypeName);
  message.WriteDouble(m_elapsed);
  message.WriteSignedInt(static_cast<int>(m_state));
  message.WriteDouble(m_additionalSeconds);
}

void Taxameter::deserialize(sl::Message& message, const tirem::VersionInfo& version)
{
  // Read whole before anything is applied: a form that breaks off changes
  // nothing.
  double elapsed = m_elapsed;
  int state = m_state;
  double additional = m_additionalSeconds;
  {
    sl::ReadComplexTypeScope scope(message);
    message.ReadDouble(elapsed);
    message.ReadSignedInt(state);
    if (StoredVersion(version).carries("1.1")) message.ReadDouble(additional);
  }
  m_additionalSeconds = additional;
  setElapsedSeconds(elapsed);
  // Another writer's number that is no state reads as stopped.
  setState(state == RUNNING ? RUNNING : STOPPED);
}

void Taxameter::start()
{
  if (isRunning()) return;
  m_lastServerTime = currentServerTime();
  createAndStartTimer();
}

void Taxameter::stop()
{
  setState(STOPPED);
  m_timer->stopTimer();
}

void Taxameter::reset()
{
  stop();
  setElapsedSeconds(0);
  m_additionalSeconds = 0;
}

std::int64_t Taxameter::elapsedSeconds() const
{
  // A copy holds whatever numbers its owner published: answer the nearest
  // count a meter can hold instead of converting a value past its range.
  const double rounded = m_elapsed + m_additionalSeconds + 0.5;
  if (std::isnan(rounded)) return 0;
  constexpr double cLimit = 9.2e18;  // below 2^63, exactly representable
  if (rounded >= cLimit) return std::numeric_limits<std::int64_t>::max();
  if (rounded <= -cLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

void Taxameter::setElapsedSeconds(double seconds)
{
  if (seconds == m_elapsed) return;
  m_elapsed = seconds;
  notifyChange();
}

void Taxameter::setState(TaxameterState state)
{
  if (state == m_state) return;
  m_state = state;
  notifyChange();
}

hx::time::DateTime Taxameter::currentServerTime() const
{
  if (rpcService()) return rpcService()->currentServerTime();
  return hx::time::DateTime::Current();
}

void Taxameter::tick(Taxameter* meter, std::shared_ptr<hx::delegate::comfort::ReceiverWatch> watch)
{
  if (watch && watch->isLive()) meter->onTimer();
}

void Taxameter::createAndStartTimer()
{
  // The queued tick holds the meter by a watch, not by a reference, so a
  // running timer never keeps its meter alive.
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  Taxameter* self = this;
  m_timer->start(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
                     hx::delegate::bind_w_args(&Taxameter::tick, self, watch, getThreadInfo(), nullptr)),
                 cTickMs, "void application::dm::Taxameter::createAndStartTimer() " + std::to_string(__LINE__),
                 hx::time::LayerTimer::QUEUE_NORMAL);
  setState(RUNNING);
}

void Taxameter::onTimer()
{
  // A tick posted before a stop may still arrive.
  if (!isRunning()) return;
  const hx::time::DateTime now = currentServerTime();
  const hx::time::DateTime previous = m_lastServerTime;
  m_lastServerTime = now;
  const std::int64_t deltaMs = totalMs(now) - totalMs(previous);
  // A server time that stepped back gives no negative step.
  const std::int64_t step = deltaMs > 0 ? (deltaMs + 500) / 1000 : 0;
  if (step != 0) setElapsedSeconds(m_elapsed + static_cast<double>(step));
}

}  // namespace application::dm
