#include "recording/RecorderConnector.h"

#include "presentation/SerialScatterGather.h"
#include "recording/flash/SWF_Movie.h"

namespace service::recording {

const std::string RecorderConnector::cChannelName = "Recorder";

RecorderConnector::RecorderConnector(RecorderRMI::StreamType type, sl::SourceSinkConnector& server,
                                     const SmartPtr<hx::threading::ThreadInfo>& thread)
    : sl::SourceSinkConnector(sl::ChannelAttributes{sl::CB_RECORDER, cChannelName, thread}), mStreamType(type)
{
  sl::SourceSinkConnector::connect(*this, server);
}

RecorderConnector::~RecorderConnector()
{
  hx::delegate::CallBack::disconnect_all();
  disconnectAll();
  setMovie(SmartPtr<SWF_Movie>());
}

unsigned int RecorderConnector::getPendingBytes(sl::PriorityLevel) const { return 0; }

void RecorderConnector::onWriteEvent(SmartPtr<sl::SerialScatterGather>& message)
{
  // The lock is held while the movie takes the message: an unlink waits for
  // a hand-over in progress, so the stop that follows it writes the tail
  // after the last message.
  std::lock_guard<std::mutex> hold(mMovieLock);
  if (!mMovie || !message) {
    mDroppedCount.fetch_add(1);
    return;
  }
  if (mStreamType == RecorderRMI::DATA_STREAM) {
    mMovie->addStreamContent(*message, -1);
  } else {
    mMovie->addMetaContent(*message, -1);
  }
  mWrittenCount.fetch_add(1);
}

SmartPtr<SWF_Movie> RecorderConnector::setMovie(const SmartPtr<SWF_Movie>& movie)
{
  std::lock_guard<std::mutex> hold(mMovieLock);
  SmartPtr<SWF_Movie> previous = mMovie;
  mMovie = movie;
  return previous;
}

SmartPtr<SWF_Movie> RecorderConnector::getMovie() const
{
  std::lock_guard<std::mutex> hold(mMovieLock);
  return mMovie;
}

}  // namespace service::recording
