#pragma once
// service::PsState: the state of a remote process (its last error, process
// state, exit status and exit code), and service::translate, which maps
// Qt's process errors onto the program's result codes.
//
// Written as the complex value "PsState": the version "1.0", the names of
// the error, the state and the exit status, then the exit code, so
// [["1.0","hx_UnknownOsError","Running","NormalExit",0]] in a JSON message.
// Reading accepts any version text; a name its table does not know, or an
// element of the wrong kind, throws the message's error.
//
// A value; no lock. The constructor from a process reads it on the calling
// thread, which must be the process's.
#include "ErrorID.h"
#include "presentation/ISerializable.h"
#include "remote_process/RemoteProcessEnums.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace service {

// Failed to start and crashed: hx_CouldNotExecuteProcess; timed out:
// sl_TimeOut; read error: hx_CouldNotReadFile; write error:
// hx_CouldNotWriteFile; Qt's "unknown" (reported while no error occurred)
// and any other value: hx_UnknownOsError. Never NoError.
hx::ErrorID translate(QProcess::ProcessError error);

class PsState : public sl::ISerializable {
public:
  PsState() = default;
  PsState(hx::ErrorID error, QProcess::ProcessState state, QProcess::ExitStatus exitStatus, std::int32_t exitCode);
  // The process's values at this moment; a null process gives the zero state.
  explicit PsState(const boost::shared_ptr<QProcess>& process);

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;

  bool operator==(const PsState& other) const;

  hx::ErrorID mError = hx::NoError;
  QProcess::ProcessState mState = QProcess::NotRunning;
  QProcess::ExitStatus mExitStatus = QProcess::NormalExit;
  std::int32_t mExitCode = 0;
};

}  // namespace service
