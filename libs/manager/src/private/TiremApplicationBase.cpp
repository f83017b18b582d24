#include "private/TiremApplicationBase.h"

#include "delegate/FunctorBox.h"
#include "log/FullLog.h"
#include "log/QtMessageLog.h"
#include "unix/FileLimit.h"
#include "unix/QuitSignalBridge.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>
#include <QtGlobal>

#include <errno.h>

namespace hx {

std::atomic<TiremApplicationBase*> TiremApplicationBase::mTiremApplicationBase{nullptr};

namespace {

// The main thread, readable without touching the application object.
std::atomic<pthread_t> gApplicationThread{0};
std::atomic<unsigned> gLeaveSessionWaitMs{cLeaveSessionWaitMs};

}  // namespace

TiremApplicationBase::TiremApplicationBase(const std::string& applicationName)
    : QObject(nullptr),
      threading::ThreadObj("TiremApplicationBase", false, true),
      mCreatorThread(threading::GetCurrentThreadId())
{
  AssignCurrentThread();
  assignQtCore(this);
  // Qt's own critical and fatal messages become error lines of the log.
  QtMessageHandler handler = &hx::logQtMessage;
  qInstallMessageHandler(handler);
  QCoreApplication::setOrganizationName(QString::fromUtf8(cOrganizationName));
  QCoreApplication::setOrganizationDomain(QString::fromUtf8(cOrganizationDomain));
  QCoreApplication::setApplicationName(QString::fromStdString(applicationName));
  // Qt 6 reads every 8-bit character array as UTF-8, so byte strings and
  // Qt strings convert as UTF-8 both ways without a codec to set.
  FixFileLimit();
  gApplicationThread.store(mCreatorThread);
  mTiremApplicationBase.store(this);
  mQuitBridge = std::make_unique<platform::QuitSignalBridge>([this](int signalNumber) {
    HX_LOG(LogProfile) << "quit on signal " << signalNumber;
    exit(hx_Quit);
  });
}

TiremApplicationBase::~TiremApplicationBase()
{
  mQuitBridge.reset();
  disconnect_all();
  assignQtCore(nullptr);
  EndForAssignedThread();
  TiremApplicationBase* self = this;
  mTiremApplicationBase.compare_exchange_strong(self, nullptr);
}

int& TiremApplicationBase::qtArgc()
{
  static int argc = 1;
  return argc;
}

char** TiremApplicationBase::qtArgv()
{
  static char* argv[] = {program_invocation_name, nullptr};
  return argv;
}

bool TiremApplicationBase::isApplicationThread()
{
  return mTiremApplicationBase.load() != nullptr &&
         pthread_equal(gApplicationThread.load(), threading::GetCurrentThreadId());
}

ErrorID TiremApplicationBase::exec()
{
  Start();  // adopted: the body runs here and now
  return mResult.load();
}

ErrorID TiremApplicationBase::OnBeginThread()
{
  return static_cast<ErrorID>(QCoreApplication::exec());
}

void TiremApplicationBase::exit(ErrorID result)
{
  mResult.store(result);
  // Qt ends only a loop that runs on the calling thread and forgets a quit
  // asked for before the loop starts. From another thread, or before exec,
  // the quit therefore waits in the main thread's Qt queue for the loop.
  if (pthread_equal(mCreatorThread, threading::GetCurrentThreadId()) && QThread::currentThread()->loopLevel() > 0) {
    QCoreApplication::exit(0);
    return;
  }
  QMetaObject::invokeMethod(this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TiremApplicationBase::triggerExecuteQueue()
{
  // Runs queued calls until the millisecond clock moves on; every post armed
  // a timer of its own, so what is left gets a later turn.
  threading::SleepEx(0);
}

void TiremApplicationBase::setLeaveSessionWaitMs(unsigned ms) { gLeaveSessionWaitMs.store(ms); }

void TiremApplicationBase::commitData()
{
  HX_LOG(LogProfile) << "sending leave session event";
  threading::SleepEx(gLeaveSessionWaitMs.load());
  if (TiremApplicationBase* app = mTiremApplicationBase.load()) app->mLeaveSessionEvent();
}

unsigned TiremApplicationBase::registerHandler(unsigned message, const Handler& handler)
{
  const auto entry = mHandlers.emplace(message, handler);
  mHandles.emplace(mNextHandle, entry);
  return mNextHandle++;
}

std::list<unsigned> TiremApplicationBase::registerHandler(const std::list<unsigned>& messages,
                                                           const Handler& handler)
{
  std::list<unsigned> handles;
  for (unsigned message : messages) handles.push_back(registerHandler(message, handler));
  return handles;
}

void TiremApplicationBase::registerHandlerAsync(unsigned message, const Handler& handler)
{
  if (pthread_equal(mCreatorThread, threading::GetCurrentThreadId())) {
    registerHandler(message, handler);
    return;
  }
  post(SmartPtr<delegate::Foo_w_ArgsBase>(
      delegate::wrap([this, message, handler] { registerHandlerAsync(message, handler); })));
}

void TiremApplicationBase::unregisterHandler(unsigned handle)
{
  const auto found = mHandles.find(handle);
  if (found == mHandles.end()) return;
  mHandlers.erase(found->second);
  mHandles.erase(found);
}

void TiremApplicationBase::unregisterHandler(const std::list<unsigned>& handles)
{
  for (unsigned handle : handles) unregisterHandler(handle);
}

std::size_t TiremApplicationBase::handlerCount(unsigned message) const { return mHandlers.count(message); }

}  // namespace hx
