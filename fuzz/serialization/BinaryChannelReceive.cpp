// The binary channel adapter's receive path fed arbitrary bytes in
// arbitrary pieces, compressing or not, sending in either version: no
// crash, no message past the size limit delivered, at most one close, and
// after a close nothing more delivered.
#include "HandshakeFuzzing.h"
#include "presentation/SerialScatterGather.h"
#include "support/TimerSupport.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"

#include <atomic>

namespace {

constexpr std::uint32_t cLimit = 1u << 20;

class Sink : public sl::SourceSinkConnector {
public:
  Sink() : SourceSinkConnector(sl::ChannelAttributes{sl::CB_RPC_SERVER, "sink", SmartPtr<hx::threading::ThreadInfo>()}) {}
  ~Sink() override { hx::delegate::CallBack::disconnect_all(); }
  unsigned int getPendingBytes(sl::PriorityLevel) const override { return 0; }
  void logProfile(sl::PriorityLevel) override {}
  void onAddedConnector(int) override {}
  void onRemovedConnector(int, const std::string&) override {}
  void onWriteEvent(SmartPtr<sl::SerialScatterGather>& message) override
  {
    if (message->mXml.size() + message->mBinary.size() > cLimit) __builtin_trap();
    if (closes.load() != 0) __builtin_trap();
    ++messages;
  }
  void onClosed(sl::SourceSinkConnector*) { ++closes; }
  std::atomic<int> messages{0};
  std::atomic<int> closes{0};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1) return 0;
  const bool compressing = (data[0] & 1) != 0;
  const auto version = (data[0] & 2) != 0 ? sl::SourceSink2TransportLayerAdapter::PROTOCOL_VERSION_1
                                          : sl::SourceSink2TransportLayerAdapter::PROTOCOL_VERSION_0;
  const std::size_t piece = (data[0] >> 2) + 1;
  // The adapter's time-out check goes to a timer that this thread ticks: a
  // timer thread of its own would make the adapter's release wait up to a
  // tick (16 ms) for the kill's confirmation.
  static hx::testsupport::DrivenLayerTimer* const timer = [] {
    (void)hx::testsupport::releaseDynamicLayerTimer();
    return new hx::testsupport::DrivenLayerTimer(16);
  }();
  // The sink of the input alone: a receiver keeps a record of every
  // adapter's event it was connected to, so one sink for the run grows by
  // a record an input (and sets off a leak check each time).
  Sink sink;
  SmartPtr<sl::SourceSink2TransportLayerAdapter> adapter;
  fuzzing::BytesBelow* below = nullptr;
  fuzzing::runOnWorker([&] {
    using Adapter = sl::SourceSink2TransportLayerAdapter;
    adapter = compressing ? Adapter::create_wCompression(sl::CB_TRANSPORT_CHANNEL, 7, version)
                          : Adapter::create_woCompression(sl::CB_TRANSPORT_CHANNEL, version);
    adapter->setMaxMessageBytes(cLimit);
    below = new fuzzing::BytesBelow;
    adapter->append(SmartPtr<sl::TransportLayer>(below));
    adapter->mClosedEvent.connect(&sink, &Sink::onClosed, SmartPtr<hx::threading::ThreadInfo>());
    adapter->connect(Adapter::SuccessCallback(), Adapter::ErrorCallback());
  });
  sl::SourceSinkConnector::connect(*adapter, sink);
  fuzzing::runOnWorker([&] { below->deliver(data + 1, size - 1, piece); });
  // One period of the time-out check in ticks, with the adapter live: its
  // check runs as on a connection (no time passes, so it finds none due).
  timer->ticks(timer->ticksFromPeriodMs(sl::SourceSink2TransportLayerAdapter::cTimeoutCheckPeriodMs));
  fuzzing::runOnWorker([&] {
    if (sink.closes.load() > 1) __builtin_trap();
    if (sink.closes.load() == 1 && adapter->mCloseError == hx::NoError) __builtin_trap();
  });
  sl::SourceSinkConnector::disconnect(*adapter, sink);
  fuzzing::runOnWorker([&] { adapter.reset(); });
  fuzzing::finishOnWorker();
  // The kill of the released adapter's timer takes effect at a tick.
  timer->ticks(1);
  return 0;
}
