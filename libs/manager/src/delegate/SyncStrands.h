#pragma once
// hx::delegate::SyncStrands: the named activities (strands) still running.
// Code that starts several asynchronous steps adds one strand per step and
// removes it when the step ends; whoever waits for all of them polls
// hasActiveStrands().
//
// Every operation holds the object's re-entrant lock and may be called from
// any thread, also from inside the change callback. The change callback is
// never called inside an operation: it is posted to the current thread's
// queue, so with a callback set the operations must run on a thread with a
// queue.
#include "threading/Lockable.h"

#include <boost/function.hpp>

#include <set>
#include <string>

namespace hx::delegate {

class SyncStrands : public threading::Lockable {
public:
  SyncStrands();
  ~SyncStrands() override;

  // Empties the set and forgets the change callback.
  void init();
  // Sets the change callback (empty: none).
  void setOnChange(const boost::function<void()>& onChange);

  // Inserts the name (once) and triggers the callback, also when the name
  // was present; an empty name is ignored.
  void addStrand(const std::string& name);
  void addStrand(const char* name);
  // Removes the name if present; triggers the callback in every case.
  void removeStrand(const std::string& name);
  void removeStrand(const char* name);
  void tryRemoveStrand(const std::string& name);
  void tryRemoveStrand(const char* name);

  bool hasActiveStrands() const;
  // Posts a call of the change callback to the current thread.
  void notifyChange();

private:
  std::set<std::string> mStrands;
  boost::function<void()> mOnChange;
};

}  // namespace hx::delegate
