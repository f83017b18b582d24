#pragma once
// application::dm::RecorderEntity ("RecorderEntity", "1.0"): decides when the
// screen of a support session is recorded. It keeps the person's wish
// (record, pause), follows whether the presenter's screen is available
// through the session's remote access object, and turns policy, wish and
// availability into start, pause, resume and stop on the viewer endpoint,
// which writes the recording. Each change of its state, and each change the
// endpoint reports, reaches its observers (its change signal).
//
// The endpoint is asked of the remote access object at every use and may be
// absent (no presenter's screen open): then nothing is recordable or
// recording, the figures are 0, a start waits (the state stays NOT_STARTED
// until a later change finds a recordable endpoint), and pause, resume and
// stop change only the state. When the remote access object reports another
// endpoint, the entity follows that one's changes instead.
//
// A stopped recording never starts again. After onShutdownBegin nothing is
// decided any more.
//
// What a support session asks of it (start on a wish, whether it could
// record, the final stop and whether it stopped, the two states it mirrors
// and the figures of a finished recording) is virtual, so that the
// session's tests can stand in a recorder whose states they set.
//
// Thread rule: the main thread, where the remote access object and the
// endpoint notify; no locks.
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace service {
class IRemoteAccessEndpoint;
}

namespace application::dm {

class LogPaths;
class RemoteAccess;

class RecorderEntity : public DomainObjectTraits<LocalObject>, public hx::delegate::CallBack {
public:
  static constexpr const char* cTypeName = "RecorderEntity";
  static constexpr const char* cVersion = "1.0";

  enum ControlPolicy : std::int32_t {
    NO_CONTROL = 0,  // no decisions
    AUTOMATIC = 1,   // record while the presenter is available, pause while not
    USER_WISH = 2,   // the person's last wish; pause while not available
  };
  enum RecorderState : std::int32_t {
    NOT_STARTED = 0,
    RECORDING = 1,
    PAUSED = 2,
    STOPPED = 3,  // final
  };
  enum UserWish : std::int32_t {
    WISH_NONE = 0,
    WISH_RECORD = 1,
    WISH_PAUSE = 2,
  };

  RecorderEntity();
  // Stops a recording that is not stopped yet, then shuts down.
  ~RecorderEntity() override;
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  // Set by the creator in this order before onCreationDone.
  void set(const SmartPtr<RemoteAccess>& remoteAccess);
  void set(ControlPolicy policy);
  void set(const boost::shared_ptr<LogPaths>& paths);

  // Subscribes to the remote access object (each of its changes evaluates)
  // and to its endpoint's changes; evaluates nothing yet.
  void onCreationDone() override;
  // Drops every subscription; later evaluations do nothing.
  void onShutdownBegin() override;
  void notifyChange() override;

  // Each records the wish when it fits the state, makes the policy
  // USER_WISH and evaluates.
  virtual void userWishStart();
  void userWishPause();
  void userWishResume();
  // Sets the policy without evaluating.
  void changePolicyTo(ControlPolicy policy);
  // Stops for good unless already stopped (also a recording never started).
  virtual void finallyStop();
  // Sets the state, notifying on a change; no call on the endpoint.
  void setCurrenState(RecorderState state);
  void evualateRecordingConditions();

  virtual bool isRecordingPossible() const;
  bool streamForRecordAvailable() const;
  virtual bool isRecording() const;
  virtual bool isPause() const { return mState == PAUSED; }
  virtual bool isStopped() const { return !isRecording(); }
  bool isInternRecording() const { return mState == RECORDING || mState == PAUSED; }
  bool isInternPause() const { return mState == PAUSED; }
  bool isInternStopped() const { return mState == NOT_STARTED || mState == STOPPED; }
  // The endpoint's figures; 0 without an endpoint. A size beyond 32 bits
  // reads as the largest 32-bit value.
  virtual std::uint32_t getRecordingDurationMs() const;
  virtual std::uint32_t getRecordingSizeBytes() const;

  ControlPolicy policy() const { return mPolicy; }
  RecorderState state() const { return mState; }
  UserWish wish() const { return mWish; }

private:
  boost::shared_ptr<::service::IRemoteAccessEndpoint> endpoint() const;
  void onRemoteAccessChanged();
  void followEndpoint();
  void onEndpointChanged();

  void start();
  void pause();
  void resume();
  void stop();

  ControlPolicy mPolicy = NO_CONTROL;
  boost::shared_ptr<LogPaths> mPaths;
  SmartPtr<RemoteAccess> mRemoteAccess;
  UserWish mWish = WISH_NONE;
  RecorderState mState = NOT_STARTED;
  // The endpoint whose changes are followed; held so that it is the same
  // object when its signal is left again.
  boost::shared_ptr<::service::IRemoteAccessEndpoint> mFollowed;
};

}  // namespace application::dm
