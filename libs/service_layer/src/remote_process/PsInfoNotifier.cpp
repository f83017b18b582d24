#include "remote_process/PsInfoNotifier.h"

#include "delegate/bind_w_args.h"
#include "log/FullLog.h"
#include "remote_process/unix/SegmentKeyFile.h"
#include "threading/ThreadInfo.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <cstring>
#include <mutex>

namespace service {

namespace {

// The stand-in counter of a process whose segment failed, and its lock.
std::mutex gLocalLock;
volatile std::uint64_t gLocalCounter = 0;

}  // namespace

QString PsInfoNotifier::nativeKey()
{
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  return QDir(folder).absoluteFilePath(QString::fromUtf8(cKeyName));
}

boost::shared_ptr<PsInfoNotifier> PsInfoNotifier::createNotifier() { return create(QSharedMemory::ReadWrite); }

boost::shared_ptr<PsInfoNotifier> PsInfoNotifier::createObserver() { return create(QSharedMemory::ReadOnly); }

boost::shared_ptr<PsInfoNotifier> PsInfoNotifier::create(QSharedMemory::AccessMode mode)
{
  // The key is an absolute path: the working folder, which every thread of
  // the process shares, stays as it is.
  const QString key = nativeKey();
  QDir().mkpath(QFileInfo(key).absolutePath());
  auto segment = boost::shared_ptr<QSharedMemory>(new QSharedMemory);
  segment->setNativeKey(key);
  // A round fails when another process removes the segment between our
  // look-up and our attach (its last detach); the next round makes it anew.
  for (int round = 0; round < cAttachRounds && !segment->isAttached(); ++round) {
    unix::claimKeyFile(key.toStdString(), sizeof(std::uint64_t));
    if (segment->attach(mode)) break;
    HX_LOG(hx::LogProfile) << "change counter: no segment to attach yet: " << segment->errorString().toStdString();
    if (segment->create(sizeof(std::uint64_t), mode)) break;
    HX_LOG(hx::LogProfile) << "change counter: segment not created: " << segment->errorString().toStdString();
    // Another process may have made it in between.
    if (segment->attach(mode)) break;
  }
  if (!segment->isAttached()) {
    HX_LOG(hx::LogError) << "change counter: segment not attached, this process counts alone: "
                         << segment->errorString().toStdString();
  }
  if (segment->isAttached() && segment->size() < static_cast<qsizetype>(sizeof(std::uint64_t))) {
    HX_LOG(hx::LogError) << "change counter: segment too small, this process counts alone";
    segment->detach();
  }
  return boost::shared_ptr<PsInfoNotifier>(new PsInfoNotifier(segment, mode));
}

PsInfoNotifier::PsInfoNotifier(const boost::shared_ptr<QSharedMemory>& segment, QSharedMemory::AccessMode mode)
    : mSegment(segment), mMode(mode)
{
  mLastSeen = readLocked();
  mTimer.start(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                   this, &PsInfoNotifier::verifyState, hx::threading::currentThreadInfo(), nullptr)),
               cCheckPeriodMs, "PsInfoNotifier::verifyState");
}

PsInfoNotifier::~PsInfoNotifier()
{
  mTimer.stopTimer();
  disconnect_all();
  if (mSegment && mSegment->isAttached()) mSegment->detach();
}

bool PsInfoNotifier::isShared() const { return mSegment && mSegment->isAttached(); }

volatile std::uint64_t* PsInfoNotifier::sharedState() const
{
  if (isShared()) return static_cast<volatile std::uint64_t*>(const_cast<void*>(mSegment->constData()));
  return &gLocalCounter;
}

std::uint64_t PsInfoNotifier::readLocked() const
{
  if (isShared()) {
    mSegment->lock();
    std::uint64_t value = 0;
    std::memcpy(&value, mSegment->constData(), sizeof value);
    mSegment->unlock();
    return value;
  }
  std::lock_guard<std::mutex> hold(gLocalLock);
  return gLocalCounter;
}

void PsInfoNotifier::notifySessionWide()
{
  if (isShared()) {
    void* data = mSegment->data();
    if (data == nullptr || mMode != QSharedMemory::ReadWrite) {
      HX_LOG(hx::LogError) << "change counter: read-only segment, the change is not announced";
      return;
    }
    mSegment->lock();
    std::uint64_t value = 0;
    std::memcpy(&value, data, sizeof value);
    ++value;
    std::memcpy(data, &value, sizeof value);
    mSegment->unlock();
    return;
  }
  std::lock_guard<std::mutex> hold(gLocalLock);
  gLocalCounter = gLocalCounter + 1;
}

void PsInfoNotifier::verifyState()
{
  const std::uint64_t previous = mLastSeen;
  mLastSeen = readLocked();
  if (mLastSeen != previous) notifyChange();
}

void PsInfoNotifier::updateState() { mLastSeen = readLocked(); }

}  // namespace service
