#pragma once
// service::PsInfoNotifier: the change counter that tells every instance of
// the program (of one user) that the set of remote-process records changed.
// The counter is 8 bytes of shared memory (System V), named by the file
// "norvle15_PsInfoNotifier" in the per-user application data folder; it is
// only ever incremented, under the segment's lock, and only a change of its
// value matters.
//
// Each notifier reads the counter when it is made (so earlier changes are
// not signalled) and then checks it at once and every cCheckPeriodMs on the
// thread that made it; a check that finds another value emits the change
// signal once, however many increments happened since the last check. A
// process also sees its own increments.
//
// The key file is made so that its key names no segment of another program
// or a left-over one (see unix/SegmentKeyFile.h). When the segment can be
// neither attached nor created (logged, not reported), the notifier works on a counter of this process instead, which
// only the notifiers of this process share.
//
// Thread rule: made, checked and destroyed on one thread with a queue;
// notifySessionWide may be called from that thread only. The last detach
// of the segment in the whole system removes it.
#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "time/PeriodicTimer.h"

#include <QtCore/QSharedMemory>

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace service {

class PsInfoNotifier : public hx::delegate::Observable, public hx::delegate::CallBack {
public:
  static constexpr unsigned cCheckPeriodMs = 50;
  static constexpr const char cKeyName[] = "norvle15_PsInfoNotifier";
  // Attempts to attach or create before the process counts alone.
  static constexpr int cAttachRounds = 3;

  ~PsInfoNotifier() override;

  // Attached read-write: for processes that announce changes.
  static boost::shared_ptr<PsInfoNotifier> createNotifier();
  // Attached read-only: for processes that only watch.
  static boost::shared_ptr<PsInfoNotifier> createObserver();
  static boost::shared_ptr<PsInfoNotifier> create(QSharedMemory::AccessMode mode);
  // The absolute native key: the file in the per-user data folder.
  static QString nativeKey();

  // Adds one to the counter. On an observer's read-only segment nothing
  // changes (logged).
  void notifySessionWide();
  // The periodic check: emits the change signal when the counter moved.
  void verifyState();
  // Takes the current value as seen, without signalling.
  void updateState();
  // The counter: in the segment, or the process's own.
  volatile std::uint64_t* sharedState() const;
  // Whether the counter is the shared one.
  bool isShared() const;

private:
  PsInfoNotifier(const boost::shared_ptr<QSharedMemory>& segment, QSharedMemory::AccessMode mode);
  std::uint64_t readLocked() const;

  std::uint64_t mLastSeen = 0;
  boost::shared_ptr<QSharedMemory> mSegment;
  QSharedMemory::AccessMode mMode;
  hx::time::PeriodicTimer mTimer;
};

}  // namespace service
