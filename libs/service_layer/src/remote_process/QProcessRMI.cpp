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

// The IANA number of ISO 8859-1, Qt's "Latin-1".
constexpr int kLatin1Mib = 4;

// The UTF-8 of bytes read as Latin-1, where every byte is the code point of
// its value: the text the codec and QString::toUtf8 give, without the
// UTF-16 text between them.
std::string latin1AsUtf8(const QByteArray& bytes)
{
  const auto* const p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const auto size = static_cast<std::size_t>(bytes.size());
  std::size_t high = 0;
  for (std::size_t i = 0; i < size; ++i) high += p[i] >> 7;
  if (high == 0) return std::string(bytes.constData(), size);
  std::string text(size + high, '\0');
  char* w = text.data();
  for (std::size_t i = 0; i < size; ++i) {
    if (p[i] < 0x80) {
      *w++ = static_cast<char>(p[i]);
    } else {
      *w++ = static_cast<char>(0xC0 | (p[i] >> 6));
      *w++ = static_cast<char>(0x80 | (p[i] & 0x3F));
    }
  }
  return text;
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
  broadcastChannel(StdOut, toUtf8(*mOutDecoder, mProcess->readAllStandardOutput()));
}

void QProcessRMI::onStandardError()
{
  if (!mProcess) return;
  broadcastChannel(ErrOut, toUtf8(*mErrDecoder, mProcess->readAllStandardError()));
}

std::string QProcessRMI::toUtf8(QTextDecoder& decoder, const QByteArray& bytes) const
{
  // Latin-1 keeps no state between reads, so its decoder can be passed by.
  if (mTextCodec->mibEnum() == kLatin1Mib) return latin1AsUtf8(bytes);
  return decoder.toUnicode(bytes).toStdString();
}

void QProcessRMI::broadcastChannel(ChannelType channel, std::string text)
{
  if (mIsClosing) return;
  const std::uint32_t id = mOutput.add(channel, std::move(text));
  // The new entry is lent to an Output of its own for the message and then
  // put back, instead of being copied: a read may bring many kilobytes.
  Output newest;
  newest.mLines.insert(mOutput.mLines.extract(id));
  const std::string message = sl::Args(newest).takeCompactString();
  mOutput.mLines.insert(newest.mLines.extract(id));
  mOutputSubscribers.broadcastSuccess(message);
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
