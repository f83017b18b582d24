#pragma once
// service::recording::RecordingStreamSourceLCI: what the recorder sees of a
// recordable reflected object. The recorder never reaches a source over a
// channel: it obtains this interface from the object (see
// RecordingStreamSourceHelperRMI::obtain) and tells the source to serve one
// channel of the object's own RPC server, the recorder's sink, as if that
// channel had subscribed the object: complete state first, then every event.
//
// Threads: start, pause and stop may be called from any thread (the work is
// posted to the object's server thread); the queries only read state.
// Bad input: a channel that is not connected simply never receives anything.
namespace service::recording {

class RecordingStreamSourceLCI {
public:
  virtual ~RecordingStreamSourceLCI() = default;

  // Makes `channel` a root subscriber of the object.
  virtual void start(int channel) = 0;
  // true: as stop; false: as start (the state is delivered anew).
  virtual void pause(int channel, bool paused) = 0;
  // Ends the channel's subscription with sl_StopRecording.
  virtual void stop(int channel) = 0;
  // Whether the object has anything to deliver: it serves itself, or its
  // own subscription is being set up or stands.
  virtual bool isStreamAvailable() const = 0;
  // Whether `channel` holds a root subscription of the object.
  virtual bool isRecording(int channel) const = 0;
  // Stores the address of this interface (or null, where a class says so).
  virtual void getRecordingStreamSourceLCI(RecordingStreamSourceLCI** out) = 0;
};

}  // namespace service::recording
