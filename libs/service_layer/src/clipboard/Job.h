#pragma once
// service::Job: an asynchronous job with one receiver of its end, the base
// of the clipboard copy job (the only kind built; the directory copy is a
// name only).
//
// Thread rule: the job's own re-entrant lock guards the receiver; the
// receiver is called after that lock is released, held alive meanwhile.
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "ErrorID.h"
#include "threading/Lockable.h"

#include <cstdint>
#include <string>

namespace service {

class Job : public hx::threading::Lockable, public virtual hx::smart_ptr::Obj {
public:
  static constexpr const char* cClipboardTransfer = "CopyClipboard";
  static constexpr const char* cDirectoryTransfer = "CopyDirectory";

  class IJobEvent : public virtual hx::smart_ptr::Obj {
  public:
    virtual void onOutputProgressEvent(const SmartPtr<Job>& /*job*/) {}
    virtual void onJobIOResultEvent(const SmartPtr<Job>& /*job*/, hx::ErrorID /*result*/) {}
    ~IJobEvent() override = default;
  };

  explicit Job(std::string name) : mJobName(std::move(name)) {}
  ~Job() override = default;

  virtual void cancel() = 0;
  virtual bool isDone() const = 0;
  virtual bool isIdle() const = 0;
  virtual hx::ErrorID getLastError() const = 0;
  // (first count, second count, bytes done, bytes expected).
  virtual void getProgress(std::uint32_t& first, std::uint32_t& second, std::uint64_t& done,
                           std::uint64_t& expected) const = 0;

  // Under the job's lock.
  void setEventReceiver(IJobEvent* receiver);
  IJobEvent* eventReceiver() const;
  const std::string& jobName() const { return mJobName; }

protected:
  IJobEvent* mEventReceiver = nullptr;
  std::string mJobName;
};

}  // namespace service
