#pragma once
// service::recording::RecordingStreamSourceBase<T>: makes the reflected
// class T (derived from sl::IExternizable) recordable. Being recorded on a
// channel is nothing but that channel holding a root subscription of the
// object, so the recording gets exactly what any subscriber would get, and
// any end of the subscription (the object goes, the server goes) ends the
// recording too. The template adds no data.
//
// A derived class registers the private reflected method
// "getRecordingStreamSourceLCI" in its own type record (see
// registerRecordingStreamSource below), through which the recorder obtains
// the interface by name.
//
// Threads: start, pause and stop from any thread; the subscribe and
// unsubscribe requests run on the object's RPC-server thread (posted there
// when the caller runs elsewhere). The queries only read state.
#include "recording/RecordingStreamSourceLCI.h"

#include "presentation/IExternizable.h"
#include "presentation/MethodInfo.h"
#include "ErrorID.h"

#include <string>

namespace service::recording {

template <class T>
class RecordingStreamSourceBase : public T, public RecordingStreamSourceLCI {
public:
  using T::T;
  RecordingStreamSourceBase() = default;

  void start(int channel) override { this->asyncSubscribe(channel, true); }
  void pause(int channel, bool paused) override
  {
    // Through the virtual slots, so that an override of start or stop also
    // changes what a pause does.
    RecordingStreamSourceLCI& self = *this;
    if (paused) {
      self.stop(channel);
    } else {
      self.start(channel);
    }
  }
  void stop(int channel) override { this->asyncUnsubscribe(channel, hx::sl_StopRecording); }
  bool isStreamAvailable() const override
  {
    if (servesItself()) return true;
    const std::uint32_t state = this->getSubscribtionState();
    return (state & (sl::IExternizable::SUBSCRIBING | sl::IExternizable::SUBSCRIBED)) != 0;
  }
  bool isRecording(int channel) const override { return this->hasClientRootSubscriber(channel); }
  void getRecordingStreamSourceLCI(RecordingStreamSourceLCI** out) override
  {
    if (out != nullptr) *out = static_cast<RecordingStreamSourceLCI*>(this);
  }

protected:
  // The reflected method of the interface, for the type record of a class
  // derived from this template (call it from its reflectClass).
  template <class Recipe>
  static void registerRecordingStreamSource(Recipe& recipe)
  {
    recipe.method("getRecordingStreamSourceLCI", sl::METHOD_PRIVATE,
                  &RecordingStreamSourceBase::getRecordingStreamSourceLCI);
  }

private:
  bool servesItself() const
  {
    if constexpr (requires(const T& t) { t.isServer(); }) {
      return this->isServer();
    } else {
      return (static_cast<std::uint32_t>(this->getWorkBehaviour()) & sl::IS_SERVER) != 0;
    }
  }
};

}  // namespace service::recording
