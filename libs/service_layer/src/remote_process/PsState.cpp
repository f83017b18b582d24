#include "remote_process/PsState.h"

#include "TextConversion.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"
#include "remote_process/WireName.h"

namespace service {

hx::ErrorID translate(QProcess::ProcessError error)
{
  switch (error) {
    case QProcess::FailedToStart:
    case QProcess::Crashed:
      return hx::hx_CouldNotExecuteProcess;
    case QProcess::Timedout:
      return hx::sl_TimeOut;
    case QProcess::ReadError:
      return hx::hx_CouldNotReadFile;
    case QProcess::WriteError:
      return hx::hx_CouldNotWriteFile;
    default:
      return hx::hx_UnknownOsError;
  }
}

PsState::PsState(hx::ErrorID error, QProcess::ProcessState state, QProcess::ExitStatus exitStatus,
                 std::int32_t exitCode)
    : mError(error), mState(state), mExitStatus(exitStatus), mExitCode(exitCode)
{
}

PsState::PsState(const boost::shared_ptr<QProcess>& process)
{
  if (!process) return;
  mError = translate(process->error());
  mState = process->state();
  mExitStatus = process->exitStatus();
  mExitCode = process->exitCode();
}

void PsState::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, "PsState");
  message.WriteString("1.0");
  message.WriteString(hx::toString(mError));
  message.WriteString(hx::toString(mState));
  message.WriteString(hx::toString(mExitStatus));
  message.WriteSignedInt(mExitCode);
}

sl::ISerializable* PsState::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  std::string text;
  message.ReadString(text);
  message.ReadString(text);
  mError = detail::parseWireName<hx::ErrorID>(text);
  message.ReadString(text);
  mState = detail::parseWireName<QProcess::ProcessState>(text);
  message.ReadString(text);
  mExitStatus = detail::parseWireName<QProcess::ExitStatus>(text);
  int code = 0;
  message.ReadSignedInt(code);
  mExitCode = code;
  return this;
}

bool PsState::operator==(const PsState& other) const
{
  return mError == other.mError && mState == other.mState && mExitStatus == other.mExitStatus &&
         mExitCode == other.mExitCode;
}

}  // namespace service
