#include "CooperativeSleep.h"

#include "private/TiremApplicationBase.h"
#include "threading/ThreadObj.h"

#include <QCoreApplication>

#include <algorithm>

void performSleepEx(unsigned int ms)
{
  if (hx::TiremApplicationBase::isApplicationThread())
    QCoreApplication::processEvents();
  else
    hx::threading::SleepEx(ms);
  hx::threading::Sleep(std::min(ms, 1u));
}
