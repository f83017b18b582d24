#pragma once
// service::QProcessRMI: the remote process inside the instance that runs
// it. It numbers and keeps what the command writes (one entry per read of a
// channel, at most the output limit, the oldest dropped first), answers the
// requests of IRemoteProcess's protocol on the instance's IPC server, sends
// every new entry and every state change to the subscribers, writes to the
// command's standard input, terminates or kills it, and reads and writes
// its bytes through a chosen Qt text codec ("Latin-1" at first).
//
// Each channel has its own decoder, made anew when the codec changes, so a
// character split across two reads arrives whole with the second read.
//
// The IPC server admits only peers that offer its session token, so every
// request here comes from a process that was handed the token.
//
// The owner sets mFinishRequest; the first terminate or kill request calls
// and clears it. Destruction stops every broadcast and answer: the handlers
// stay registered under their names but reach nothing, and subscribers get
// no further answer.
//
// Thread rule: bound to the thread that constructs it, which must be the
// process's Qt thread and the IPC server's thread (the main thread of the
// instance). setTextCodec's outcome is posted back to that thread.
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "middleware/ipc/IPC_Subscribers.h"
#include "presentation/ArgCoder.h"
#include "remote_process/IRemoteProcess.h"
#include "remote_process/PsInfo.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>

class QByteArray;
class QObject;
class QTextCodec;
class QTextDecoder;

namespace service {

class IPC_ServerService;

class QProcessRMI : public hx::delegate::CallBack, public IRemoteProcess {
public:
  // The limit the start mode passes.
  static constexpr std::uint32_t cDefaultOutputLimit = 5000;
  static constexpr const char cInitialCodec[] = "Latin-1";

  // The process may still be unstarted. Registers the eight request
  // handlers on the server's receiver (logged and left out when the server
  // has none) and connects to the process's signals.
  QProcessRMI(const SmartPtr<IPC_ServerService>& server, const boost::shared_ptr<QProcess>& process,
              const PsInfo& info, std::uint32_t outputLimit);
  ~QProcessRMI() override;

  void writeChannel(const std::string& text) override;
  void terminate() override;
  void kill() override;
  int exitCode() const override;
  void setTextCodec(std::string name, const boost::function<void()>& onSuccess,
                    const boost::function<void(hx::ErrorID)>& onFailure) override;
  hx::ErrorID error() const override;
  QProcess::ProcessState state() const override;
  QProcess::ExitStatus exitStatus() const override;
  std::uint32_t first() const override;
  std::uint32_t last() const override;
  Output get(std::uint32_t from, std::uint32_t to) const override;
  const std::string& psUid() const override;

  // Called once, by the first terminate or kill; set by the owner.
  boost::function<void()> mFinishRequest;

private:
  using OnResult = sl::ResultCallback;
  using OnError = sl::ErrorCallback;

  void registerRemoteApi();
  void subscribePsEvents();
  void trySignalizeFinishRequest();
  void selectCodec(QTextCodec* codec);

  void onSubscribeOutputChannels(const std::string& sender, unsigned int firstWanted, const std::string& key,
                                 const OnResult& onResult, const OnError& onError);
  void onSubscribeProcessState(const std::string& sender, const std::string& key, const OnResult& onResult,
                               const OnError& onError);
  void onUnsubscribeOutputChannels(const std::string& sender, const std::string& key, const OnResult& onResult,
                                   const OnError& onError);
  void onUnsubscribeProcessState(const std::string& sender, const std::string& key, const OnResult& onResult,
                                 const OnError& onError);
  void onWriteChannel(const std::string& sender, const std::string& text, const OnResult& onResult,
                      const OnError& onError);
  void onTerminate(const std::string& sender, const OnResult& onResult, const OnError& onError);
  void onKill(const std::string& sender, const OnResult& onResult, const OnError& onError);
  void onSetTextCodec(const std::string& sender, const std::string& name, const OnResult& onResult,
                      const OnError& onError);

  void onStandardOutput();
  void onStandardError();
  // The bytes read from the process as UTF-8, through the codec in use.
  std::string toUtf8(QTextDecoder& decoder, const QByteArray& bytes) const;
  void broadcastChannel(ChannelType channel, std::string text);
  void broadcastProcessState();

  IPC_Subscribers mOutputSubscribers;
  IPC_Subscribers mStateSubscribers;
  Output mOutput;
  std::uint32_t mOutputLimit;
  SmartPtr<IPC_ServerService> mIpcServer;
  boost::shared_ptr<QProcess> mProcess;
  PsInfo mPsInfo;
  QTextCodec* mTextCodec = nullptr;
  std::unique_ptr<QTextDecoder> mOutDecoder;
  std::unique_ptr<QTextDecoder> mErrDecoder;
  // The context of the Qt connections to the process; deleting it cuts them.
  std::unique_ptr<QObject> mQtContext;
  bool mIsClosing = false;
};

}  // namespace service
