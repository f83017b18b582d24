#include "network/KeepAliveService.h"

#include "delegate/bind_w_args.h"
#include "manager/MakeMSVCLikeFuncAndLine.h"
#include "network/LoopbackService.h"
#include "time/PeriodicTimer.h"

namespace service {

KeepAliveService::KeepAliveService() = default;

KeepAliveService::~KeepAliveService()
{
  disconnect_all();
  if (mTimer) mTimer->stopTimer();
}

void KeepAliveService::onCreationDone()
{
  Service::onCreationDone();
  mEnabled = false;
  mTimer.reset(new hx::time::PeriodicTimer);
  mTimer->start(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
                    hx::delegate::bind_w_args(this, &KeepAliveService::onTimer, getThreadInfo(), nullptr)),
                cDefaultPeriodMs,
                MakeMSVCLikeFuncAndLine("virtual void service::KeepAliveService::onCreationDone()", 42),
                hx::time::LayerTimer::QUEUE_NORMAL);
}

void KeepAliveService::onShutdownBegin()
{
  Service::onShutdownBegin();
  // Also drops the ticks already queued: they go through this receiver.
  disconnect_all();
  if (mTimer) mTimer->stopTimer();
  mTimer.reset();
}

void KeepAliveService::enable(unsigned int periodMs)
{
  mEnabled = true;
  if (mTimer) mTimer->changePeriod(periodMs);
}

void KeepAliveService::disable()
{
  mEnabled = false;
  if (mTimer) mTimer->changePeriod(cDefaultPeriodMs);
}

void KeepAliveService::onTimer()
{
  if (!mEnabled) return;
  SmartPtr<LoopbackService> loopback = instance<LoopbackService>();
  if (!loopback) return;
  loopback->echo([] {}, [](hx::ErrorID) {});
}

}  // namespace service
