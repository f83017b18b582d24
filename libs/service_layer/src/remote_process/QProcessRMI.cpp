#include "remote_process/QProcessRMI.h"

#include "delegate/Signal.h"
#include "delegate/bind_w_args.h"
#include "log/FullLog.h"
#include "middleware/common/RpcReceiver.h"
#include "middleware/ipc/IPC_ServerService.h"
#include "remote_process/PsState.h"
#include "threading/Post.h"
// Qt last: its keyword macros would rename the signals' emit.
#include <QtCore/QObject>
#include <QtCore5Compat/QTextCodec>
#include <QtCore5Compat/QTextDecoder>

namespace service {

namespace {

using Call = SmartPtr<hx::delegate::Foo_w_ArgsBase>;

QTextCodec* initialCodec()
{
  QTextCodec* codec = QTextCodec::codecForName(QProcessRMI::cInitialCodec);
  return codec != nullptr ? codec : QTextCodec::codecForName("ISO-8859-1");
}

}  // namespace

QProcessRMI::QProcessRMI(const SmartPtr<IPC_ServerService>& server, const boost::shared_ptr<QProcess>& process,
                         const PsInfo& info, std::uint32_t outputLimit)
    : mOutputSubscribers(server),
      mStateSubscribers(server),
      mOutputLimit(outputLimit),
      mIpcServer(server),
      mProcess(process),
      mPsInfo(info),
      mQtContext(new QObject)
{
  selectCodec(initialCodec());
  registerRemoteApi();
  subscribePsEvents();
}

QProcessRMI::~QProcessRMI()
{
  mIsClosing = true;
  disconnect_all();
  mQtContext.reset();
  mProcess.reset();
}

void QProcessRMI::registerRemoteApi()
{
  middleware::RpcReceiver* receiver = mIpcServer ? mIpcServer->rcv() : nullptr;
  if (receiver == nullptr) {
    HX_LOG(hx::LogError) << "remote process " << mPsInfo.mId << ": no IPC server, the process is not served";
    return;
  }
  const SmartPtr<hx::threading::ThreadInfo> here = getThreadInfo();
  receiver->registerReceiver(cSubscribeOutputChannels,
                             hx::delegate::bind(this, &QProcessRMI::onSubscribeOutputChannels, here));
  receiver->registerReceiver(cSubscribeProcessState,
                             hx::delegate::bind(this, &QProcessRMI::onSubscribeProcessState, here));
  receiver->registerReceiver(cUnsubscribeOutputChannels,
                             hx::delegate::bind(this, &QProcessRMI::onUnsubscribeOutputChannels, here));
  receiver->registerReceiver(cUnsubscribeProcessState,
                             hx::delegate::bind(this, &QProcessRMI::onUnsubscribeProcessState, here));
  receiver->registerReceiver(cWriteChannel, hx::delegate::bind(this, &QProcessRMI::onWriteChannel, here));
  receiver->registerReceiver(cTerminate, hx::delegate::bind(this, &QProcessRMI::onTerminate, here));
  receiver->registerReceiver(cKill, hx::delegate::bind(this, &QProcessRMI::onKill, here));
  receiver->registerReceiver(cSetTextCodec, hx::delegate::bind(this, &QProcessRMI::onSetTextCodec, here));
}

void QProcessRMI::subscribePsEvents()
{
  if (!mProcess) return;
  QProcess* process = mProcess.get();
  QObject* context = mQtContext.get();
  QObject::connect(process, &QProcess::errorOccurred, context, [this](QProcess::ProcessError) { broadcastProcessState(); });
  QObject::connect(process, &QProcess::finished, context, [this](int, QProcess::ExitStatus) { broadcastProcessState(); });
  QObject::connect(process, &QProcess::stateChanged, context, [this](QProcess::ProcessState) { broadcastProcessState(); });
  QObject::connect(process, &QProcess::readyReadStandardOutput, context, [this] { onStandardOutput(); });
  QObject::connect(process, &QProcess::readyReadStandardError, context, [this] { onStandardError(); });
}

// ---- IRemoteProcess ----------------------------------------------------------

void QProcessRMI::writeChannel(const std::string& text)
{
  if (!mProcess) return;
  const QByteArray bytes = mTextCodec->fromUnicode(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  mProcess->write(bytes);
}

void QProcessRMI::terminate()
{
  trySignalizeFinishRequest();
  if (mProcess) mProcess->terminate();
}

void QProcessRMI::kill()
{
  trySignalizeFinishRequest();
  if (mProcess) mProcess->kill();
}

void QProcessRMI::trySignalizeFinishRequest()
{
  if (!mFinishRequest) return;
  const boost::function<void()> request = mFinishRequest;
  mFinishRequest.clear();
  request();
}

int QProcessRMI::exitCode() const { return mProcess ? mProcess->exitCode() : 0; }

void QProcessRMI::setTextCodec(std::string name, const boost::function<void()>& onSuccess,
                               const boost::function<void(hx::ErrorID)>& onFailure)
{
  QTextCodec* codec = QTextCodec::codecForName(QByteArray::fromStdString(name));
  if (codec != nullptr) {
    selectCodec(codec);
    hx::threading::post2thread(getThreadInfo(), Call(hx::delegate::bind_w_args(onSuccess)));
  } else {
    hx::threading::post2thread(getThreadInfo(), Call(hx::delegate::bind_w_args(onFailure, hx::hx_NotSupportedFormat)));
  }
}

void QProcessRMI::selectCodec(QTextCodec* codec)
{
  mTextCodec = codec;
  mOutDecoder.reset(codec->makeDecoder());
  mErrDecoder.reset(codec->makeDecoder());
}

hx::ErrorID QProcessRMI::error() const
{
  return mProcess ? translate(mProcess->error()) : hx::hx_UnknownOsError;
}

QProcess::ProcessState QProcessRMI::state() const { return mProcess ? mProcess->state() : QProcess::NotRunning; }

QProcess::ExitStatus QProcessRMI::exitStatus() const { return mProcess ? mProcess->exitStatus() : QProcess::NormalExit; }

std::uint32_t QProcessRMI::first() const { return mOutput.first(); }

std::uint32_t QProcessRMI::last() const { return mOutput.current(); }

Output QProcessRMI::get(std::uint32_t from, std::uint32_t to) const { return mOutput.subout(from, to); }

const std::string& QProcessRMI::psUid() const { return mPsInfo.mId; }

// ---- requests ------------------------------------------------------------------

void QProcessRMI::onSubscribeOutputChannels(const std::string&, unsigned int firstWanted, const std::string& key,
                                            const OnResult& onResult, const OnError& onError)
{
  if (mIsClosing) return;
  mOutputSubscribers.subscribe(IPC_Subscriber(key, onResult, onError),
                               sl::Args(mOutput.subout(firstWanted, Output::cNoId)));
}

void QProcessRMI::onSubscribeProcessState(const std::string&, const std::string& key, const OnResult& onResult,
                                          const OnError& onError)
{
  if (mIsClosing) return;
  mStateSubscribers.subscribe(IPC_Subscriber(key, onResult, onError), sl::Args(PsState(mProcess)));
}

void QProcessRMI::onUnsubscribeOutputChannels(const std::string&, const std::string& key, const OnResult& onResult,
                                              const OnError& onError)
{
  if (mIsClosing) return;
  mOutputSubscribers.unsubscribe(key, onResult, onError);
}

void QProcessRMI::onUnsubscribeProcessState(const std::string&, const std::string& key, const OnResult& onResult,
                                            const OnError& onError)
{
  if (mIsClosing) return;
  mStateSubscribers.unsubscribe(key, onResult, onError);
}

void QProcessRMI::onWriteChannel(const std::string&, const std::string& text, const OnResult& onResult,
                                 const OnError&)
{
  if (mIsClosing) return;
  writeChannel(text);
  onResult(sl::Args());
}

void QProcessRMI::onTerminate(const std::string&, const OnResult& onResult, const OnError&)
{
  if (mIsClosing) return;
  terminate();
  onResult(sl::Args());
}

void QProcessRMI::onKill(const std::string&, const OnResult& onResult, const OnError&)
{
  if (mIsClosing) return;
  kill();
  onResult(sl::Args());
}

void QProcessRMI::onSetTextCodec(const std::string&, const std::string& name, const OnResult& onResult,
                                 const OnError& onError)
{
  if (mIsClosing) return;
  setTextCodec(name, [onResult] { onResult(sl::Args()); }, onError);
}

// ---- the process's signals -------------------------------------------------------

void QProcessRMI::onStandardOutput()
{
  if (!mProcess) return;
  const QByteArray bytes = mProcess->readAllStandardOutput();
  broadcastChannel(StdOut, mOutDecoder->toUnicode(bytes).toStdString());
}

void QProcessRMI::onStandardError()
{
  if (!mProcess) return;
  const QByteArray bytes = mProcess->readAllStandardError();
  broadcastChannel(ErrOut, mErrDecoder->toUnicode(bytes).toStdString());
}

void QProcessRMI::broadcastChannel(ChannelType channel, const std::string& text)
{
  if (mIsClosing) return;
  const std::uint32_t id = mOutput.add(channel, text);
  mOutputSubscribers.broadcastSuccess(sl::Args(mOutput.subout(id, Output::cNoId)));
  mOutput.trim(mOutputLimit);
  notifyChange();
}

void QProcessRMI::broadcastProcessState()
{
  if (mIsClosing) return;
  mStateSubscribers.broadcastSuccess(sl::Args(PsState(mProcess)));
  notifyChange();
}

}  // namespace service
