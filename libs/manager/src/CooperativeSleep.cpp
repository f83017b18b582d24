#include "CooperativeSleep.h"

#include "private/TiremApplicationBase.h"
#include "threading/CountableEvent.h"
#include "threading/ThreadObj.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>

void performSleepEx(unsigned int ms)
{
  if (hx::TiremApplicationBase::isApplicationThread())
    QCoreApplication::processEvents();
  else
    hx::threading::SleepEx(ms);
  hx::threading::Sleep(std::min(ms, 1u));
}

bool performWaitEx(SmartPtr<hx::threading::CountableEvent>& event, unsigned int ms)
{
  if (event->getTicks() <= 0) return true;
  if (hx::TiremApplicationBase::isApplicationThread()) {
    QCoreApplication::processEvents();
    if (event->getTicks() <= 0) return true;
    hx::threading::WaitForObject(event, std::min(ms, 1u));
  } else {
    hx::threading::WaitForObjectEx(event, ms);
  }
  return event->getTicks() <= 0;
}

bool performSleepUntil(unsigned int limitMs, const std::function<bool()>& done)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    performSleepEx(1);
  }
}
