#include "threading/InteractiveDesktop.h"

#include "threading/SessionQueries.h"
#include "threading/UserDesktop.h"

#include <mutex>

namespace hx::threading {
namespace {

InteractiveDesktopLCI* recordOf(pthread_t thread) { return InteractiveDesktop::createInteractiveDesktopObj(thread); }

bool inWrongSession()
{
  const int start = getStartSession();
  return !isRunningAsRemoteSession(start) && start != getConsoleSession();
}

}  // namespace

const char* const cWinlogonDesktop = "Winlogon";
const char* const cScreensaverDesktop = "Screen-saver";

InteractiveDesktop::Records& InteractiveDesktop::gInteractiveDesktopSingletons = *new InteractiveDesktop::Records;

InteractiveDesktopLCI::~InteractiveDesktopLCI() = default;

InteractiveDesktopLCI* (*InteractiveDesktopLCI::gGetSingletonFoo)(pthread_t) = &recordOf;

InteractiveDesktop::InteractiveDesktop()
{
  UserDesktop::GetCurrentDesktopName(mCurrentDesktopName);
  switchToInputDesktop();
}

InteractiveDesktop::~InteractiveDesktop() = default;

bool InteractiveDesktop::switchToInputDesktop()
{
  if (inWrongSession()) {
    mInputDesktopValid = false;
    return false;
  }
  std::string input;
  UserDesktop::GetInputDesktopName(input);
  if (UserDesktop::IsInputDesktopSelected()) {
    mInputDesktopValid = true;
    if (mCurrentDesktopName != input) mCurrentDesktopName = input;
  } else if (UserDesktop::SelectInputDesktop() && UserDesktop::IsInputDesktopSelected()) {
    mInputDesktopValid = true;
    mCurrentDesktopName = input;
  } else {
    mInputDesktopValid = false;
  }
  return isInputDesktopValid();
}

const std::string& InteractiveDesktop::getCurrentDesktopName() const { return mCurrentDesktopName; }

bool InteractiveDesktop::isInputDesktopValid() const { return mInputDesktopValid; }

bool InteractiveDesktop::responsibleForInteractiveDesktop() const
{
  return !inWrongSession() && isInputDesktopValid();
}

bool InteractiveDesktop::isWithinCorrectSession() const { return !inWrongSession(); }

bool InteractiveDesktop::responsibleForSecuredDesktops() const
{
  if (!isRunningAsService()) return false;
  const int start = getStartSession();
  return isRunningAsRemoteSession(start) || start == getConsoleSession();
}

InteractiveDesktop* InteractiveDesktop::createInteractiveDesktopObj(pthread_t thread)
{
  Records& map = gInteractiveDesktopSingletons;
  std::lock_guard<const Lockable> lock(map);
  auto found = map.find(thread);
  if (found != map.end()) return found->second;
  auto* record = new InteractiveDesktop;
  map.emplace(thread, record);
  return record;
}

}  // namespace hx::threading
