#pragma once
// service::recording::RecorderConnector: one sink channel of a recorder on
// its RPC server (kind CB_RECORDER, name "Recorder"). Everything the server
// writes to the channel goes to the linked movie: the meta connector's into
// its meta data, the data connector's into its stream data, stamped with
// the movie's own clock. The channel id is what the recorder hands to the
// sources it starts. It never reports a backlog, so it never slows a source.
//
// Threads: messages arrive on whichever thread the server delivers them;
// the recorder links and unlinks the movie on its worker thread. The link
// is read and swapped under the connector's own lock, so a message that
// arrives after the unlink is dropped and counted, never written after the
// movie's tail. The counters may be read from any thread.
#include "recording/RecorderRMI.h"

#include "delegate/SmartPtr.h"
#include "transport/SourceSinkConnector.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace service {
class SWF_Movie;
}

namespace service::recording {

class RecorderConnector : public sl::SourceSinkConnector {
public:
  static const std::string cChannelName;

  // Made with the channel attributes (CB_RECORDER, "Recorder", `thread`),
  // no movie and both counters 0, then joined to `server`.
  RecorderConnector(RecorderRMI::StreamType type, sl::SourceSinkConnector& server,
                    const SmartPtr<hx::threading::ThreadInfo>& thread);
  // Leaves every channel before the movie is released.
  ~RecorderConnector() override;

  // 0 for every level.
  unsigned int getPendingBytes(sl::PriorityLevel level) const override;
  void logProfile(sl::PriorityLevel) override {}
  void onAddedConnector(int) override {}
  void onRemovedConnector(int, const std::string&) override {}
  // Hands the message to the linked movie (time -1: the movie's now), or
  // drops and counts it without one.
  void onWriteEvent(SmartPtr<sl::SerialScatterGather>& message) override;

  // The movie that receives from now on (null unlinks); the one before.
  SmartPtr<SWF_Movie> setMovie(const SmartPtr<SWF_Movie>& movie);
  SmartPtr<SWF_Movie> getMovie() const;
  RecorderRMI::StreamType getStreamType() const { return mStreamType; }
  std::uint32_t getWrittenCount() const { return mWrittenCount.load(); }
  std::uint32_t getDroppedCount() const { return mDroppedCount.load(); }

private:
  mutable std::mutex mMovieLock;
  SmartPtr<SWF_Movie> mMovie;
  const RecorderRMI::StreamType mStreamType;
  std::atomic<std::uint32_t> mWrittenCount{0};
  std::atomic<std::uint32_t> mDroppedCount{0};
};

}  // namespace service::recording
