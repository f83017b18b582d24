#pragma once
// service::IRemoteProcess: a process that a supporter started, seen from
// either end: inside the instance that runs it (QProcessRMI) and in any
// instance that shows or drives it over its local JSON-RPC connection
// (PsEndpoint). Implementations notify their observers (notifyChange)
// after every output entry and every state change they take in.
//
// The protocol between the two ends: the requests "QProcess::<member>" on
// the instance's IPC server, their params the compact JSON array of the
// arguments (the cMethod constants below). The two subscriptions answer
// at once with the kept output (from the first id wanted on) or the current
// state, then once per new entry or state change; the unsubscribe requests
// answer "[]" or hx_DoesNotExists; writeChannel, terminate and kill answer
// "[]"; setTextCodec answers "[]" or hx_NotSupportedFormat.
//
// Thread rule: bound to the thread that constructs it; every operation and
// every callback runs there.
#include "ErrorID.h"
#include "delegate/Observable.h"
#include "policies/SingleThreadPolicy.h"
#include "remote_process/Output.h"

#include <boost/function.hpp>

#include <cstdint>
#include <string>

namespace service {

class IRemoteProcess : public hx::delegate::Observable, private hx::SingleThreadPolicy {
public:
  static constexpr const char cObjectName[] = "QProcess";
  static constexpr const char cSubscribeOutputChannels[] = "QProcess::subscribeOutputChannels";
  static constexpr const char cUnsubscribeOutputChannels[] = "QProcess::unsubscribeOutputChannels";
  static constexpr const char cSubscribeProcessState[] = "QProcess::subscribeProcessState";
  static constexpr const char cUnsubscribeProcessState[] = "QProcess::unsubscribeProcessState";
  static constexpr const char cWriteChannel[] = "QProcess::writeChannel";
  static constexpr const char cTerminate[] = "QProcess::terminate";
  static constexpr const char cKill[] = "QProcess::kill";
  static constexpr const char cSetTextCodec[] = "QProcess::setTextCodec";

  ~IRemoteProcess() override;

  // Writes the text to the process's standard input.
  virtual void writeChannel(const std::string& text) = 0;
  // Asks the process to end.
  virtual void terminate() = 0;
  virtual void kill() = 0;
  virtual int exitCode() const = 0;
  // Selects the text codec by Qt codec name; exactly one of the callbacks
  // is called later, on the object's thread.
  virtual void setTextCodec(std::string name, const boost::function<void()>& onSuccess,
                            const boost::function<void(hx::ErrorID)>& onFailure) = 0;
  virtual hx::ErrorID error() const = 0;
  virtual QProcess::ProcessState state() const = 0;
  virtual QProcess::ExitStatus exitStatus() const = 0;
  // The oldest and newest kept id, Output::cNoId when none is kept.
  virtual std::uint32_t first() const = 0;
  virtual std::uint32_t last() const = 0;
  // The kept entries with from <= id <= to.
  virtual Output get(std::uint32_t from, std::uint32_t to) const = 0;
  // The uid of the process's record.
  virtual const std::string& psUid() const = 0;

protected:
  using hx::SingleThreadPolicy::getThreadInfo;
  using hx::SingleThreadPolicy::getThreadObj;
};

}  // namespace service
