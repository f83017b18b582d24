#pragma once
// hx::threading::ProcessLCI: the interface of a process object. See Process
// for what each operation does on this platform.
#include "ErrorID.h"

namespace hx::threading {

class ProcessOptions;

class ProcessLCI {
public:
  virtual ~ProcessLCI() = default;
  virtual ErrorID executeProcess(const ProcessOptions& options) = 0;
  virtual ErrorID executeAsAdmin(const ProcessOptions& options) = 0;
  virtual ErrorID executeAs(const ProcessOptions& options) = 0;
  virtual ErrorID executeAsService(const char* serviceName, const char* displayName, const char* description,
                                   const ProcessOptions& options) = 0;
  virtual void setProcessHandle(unsigned int handle) = 0;
  virtual void setProcessId(long processId) = 0;
  virtual void resetProcess() = 0;
  virtual int terminate() = 0;
  virtual unsigned int getProcessHandle() const = 0;
  virtual long getProcessId() const = 0;
  virtual bool isRunning() const = 0;
  virtual int getReturnValue() const = 0;
};

}  // namespace hx::threading
