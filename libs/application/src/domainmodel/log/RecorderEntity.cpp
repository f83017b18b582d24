#include "domainmodel/log/RecorderEntity.h"

#include "domainmodel/log/LogPaths.h"
#include "domainmodel/session/RemoteAccess.h"
#include "remoteAccess/IRemoteAccessEndpoint.h"

#include <algorithm>
#include <limits>

namespace application::dm {

RecorderEntity::RecorderEntity() = default;

RecorderEntity::~RecorderEntity()
{
  if (mState != STOPPED) stop();
  onShutdownBegin();
  mRemoteAccess = SmartPtr<RemoteAccess>();
  mPaths.reset();
  mFollowed.reset();
}

void RecorderEntity::set(const SmartPtr<RemoteAccess>& remoteAccess) { mRemoteAccess = remoteAccess; }
void RecorderEntity::set(ControlPolicy policy) { mPolicy = policy; }
void RecorderEntity::set(const boost::shared_ptr<LogPaths>& paths) { mPaths = paths; }

void RecorderEntity::onCreationDone()
{
  DomainObjectTraits<LocalObject>::onCreationDone();
  if (!mRemoteAccess) return;
  mRemoteAccess->onChangesNotify(this, &RecorderEntity::onRemoteAccessChanged);
  followEndpoint();
}

void RecorderEntity::onShutdownBegin()
{
  if (isShutdownBegun()) return;
  disconnect_all();
  DomainObjectTraits<LocalObject>::onShutdownBegin();
}

void RecorderEntity::notifyChange() { DomainObjectTraits<LocalObject>::notifyChange(); }

void RecorderEntity::onRemoteAccessChanged()
{
  if (!isLive()) return;
  followEndpoint();
  evualateRecordingConditions();
}

void RecorderEntity::followEndpoint()
{
  const boost::shared_ptr<::service::IRemoteAccessEndpoint> current = endpoint();
  if (current == mFollowed) return;
  if (mFollowed) mFollowed->changeSignal().disconnect(this);
  mFollowed = current;
  if (mFollowed) mFollowed->changeSignal().connect(this, &RecorderEntity::onEndpointChanged, getThreadInfo());
}

void RecorderEntity::onEndpointChanged()
{
  if (isLive()) notifyChange();
}

void RecorderEntity::userWishStart()
{
  if (mState == NOT_STARTED || mState == PAUSED) mWish = WISH_RECORD;
  mPolicy = USER_WISH;
  evualateRecordingConditions();
}

void RecorderEntity::userWishPause()
{
  if (mState == RECORDING) mWish = WISH_PAUSE;
  mPolicy = USER_WISH;
  evualateRecordingConditions();
}

void RecorderEntity::userWishResume()
{
  if (mState == PAUSED) mWish = WISH_RECORD;
  mPolicy = USER_WISH;
  evualateRecordingConditions();
}

void RecorderEntity::changePolicyTo(ControlPolicy policy) { mPolicy = policy; }

void RecorderEntity::finallyStop()
{
  if (mState != STOPPED) stop();
}

void RecorderEntity::setCurrenState(RecorderState state)
{
  if (state == mState) return;
  mState = state;
  notifyChange();
}

void RecorderEntity::evualateRecordingConditions()
{
  if (!isLive()) return;
  const bool available = streamForRecordAvailable();
  switch (mPolicy) {
  case USER_WISH:
    if (available && mWish == WISH_RECORD) {
      if (mState == NOT_STARTED) start();
      if (mState == PAUSED) resume();
    } else if (available && mWish == WISH_PAUSE) {
      if (mState == RECORDING) pause();
    } else if (!available) {
      if (mState == RECORDING) pause();
    }
    break;
  case AUTOMATIC:
    if (available) {
      if (mState == PAUSED) resume();
      else if (mState == NOT_STARTED) start();
    } else if (mState == RECORDING) {
      pause();
    }
    break;
  case NO_CONTROL:
    break;
  }
}

boost::shared_ptr<::service::IRemoteAccessEndpoint> RecorderEntity::endpoint() const
{
  return mRemoteAccess ? mRemoteAccess->remoteAccessEndpoint() : boost::shared_ptr<::service::IRemoteAccessEndpoint>();
}

bool RecorderEntity::isRecordingPossible() const
{
  const auto current = endpoint();
  return current && current->isRecordable();
}

bool RecorderEntity::streamForRecordAvailable() const { return mRemoteAccess && mRemoteAccess->presenterIsAvailable(); }

bool RecorderEntity::isRecording() const
{
  if (isInternRecording()) return true;
  const auto current = endpoint();
  return current && current->isRecording();
}

std::uint32_t RecorderEntity::getRecordingDurationMs() const
{
  const auto current = endpoint();
  return current ? current->getRecordingDurationMs() : 0;
}

std::uint32_t RecorderEntity::getRecordingSizeBytes() const
{
  const auto current = endpoint();
  if (!current) return 0;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(current->getRecordingSizeBytes(), std::numeric_limits<std::uint32_t>::max()));
}

void RecorderEntity::start()
{
  // Without a recordable endpoint the start waits for a later change.
  const auto current = endpoint();
  if (!current || !current->isRecordable() || !mPaths) return;
  setCurrenState(RECORDING);
  current->startRecording(mPaths->recordingFile().GetCanonicalPath(), mPaths->embeddedPlayer().GetCanonicalPath());
}

void RecorderEntity::pause()
{
  setCurrenState(PAUSED);
  if (const auto current = endpoint()) current->pauseRecording();
}

void RecorderEntity::resume()
{
  setCurrenState(RECORDING);
  if (const auto current = endpoint()) current->resumeRecording();
}

void RecorderEntity::stop()
{
  setCurrenState(STOPPED);
  if (const auto current = endpoint()) current->stopRecording();
}

}  // namespace application::dm
