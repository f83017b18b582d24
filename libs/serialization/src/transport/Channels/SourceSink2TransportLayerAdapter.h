#pragma once
// sl::SourceSink2TransportLayerAdapter: the top layer of a binary channel
// and at the same time a channel multiplexer. Every message a joined
// multiplexer writes into it is cut into packages of the binary wire format
// (BinaryWireFormat) and written to the layer beneath; packages read from
// beneath are answered, reassembled and handed, as messages addressed to
// every channel, to the joined multiplexers. With compression the XML part
// of each message goes through a deflate stream per priority that lives as
// long as the connection. A connection over which no whole message arrives
// for cTimeoutMs (on hx::time::time_ms) is closed with sl_TimeOut.
//
// Thread rule: the worker thread is the thread that built the adapter (the
// factory's network thread). accept, connect, close, logProfile and
// onWriteEvent may be called on any thread and move there; everything else
// runs on the worker only. Held through SmartPtr; released on the worker.
// isConnected, isClosed, getPendingBytes and mCloseError may be read on any
// thread: the state is an atomic stored after the close error, so a reader
// that sees the adapter closed sees why.
//
// Bad input: the peer's bytes never reach a subscriber unchecked. An
// unknown version or command closes the stack with sl_UnsupportedProtocol;
// a short or inconsistent body or answer, corrupt deflate data, an XML part
// that does not inflate to its announced size, and an announced size, a
// reassembled body or held messages past BinaryWireFormat::cMaxMessageBytes
// close it with sl_DataContentError. Nothing of a refused message is
// delivered and nothing is read after the refusal. A compression stream
// that cannot be set up, or a deflate that fails, closes it the same way; a
// version-0 body of 16 MiB or more, which its header cannot announce, too.
#include "AliveCheck.h"
#include "mem/MemoryAtomList.h"
#include "time/DateTime.h"
#include "time/PeriodicTimer.h"
#include "transport/SourceSinkConnector.h"
#include "transport/TransportLayer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

namespace sl {

class FlowControl;

class SourceSink2TransportLayerAdapter : public SourceSinkConnector, private TransportLayer {
public:
  enum ProtocolVersion : int { PROTOCOL_VERSION_0 = 0, PROTOCOL_VERSION_1 = 1 };
  using COMPRESSION_LEVEL = int;
  enum ProtocolCommand : int {
    FULL_MESSAGE = 0,
    INITIAL_GREETING_REQUEST = 2,
    INITIAL_GREETING_RESPONSE = 3,
    PARTLY_MESSAGE = 4,
    FINAL_MESSAGE = 5,
    PACKAGE_ACKNOWLEDGE = 6,
  };
  using SuccessCallback = TransportLayer::SuccessCallback;
  using ErrorCallback = TransportLayer::ErrorCallback;

  static constexpr std::uint64_t cTimeoutMs = 15000;
  static constexpr std::uint64_t cTimeoutOff = ~std::uint64_t(0);
  static constexpr unsigned cTimeoutCheckPeriodMs = 1000;

  class Command;

  // New adapters on the calling thread (the worker); put them into a
  // SmartPtr at once.
  static SourceSink2TransportLayerAdapter* create_wCompression(ConnectorBehaviour behaviour, COMPRESSION_LEVEL level,
                                                               ProtocolVersion version);
  static SourceSink2TransportLayerAdapter* create_woCompression(ConnectorBehaviour behaviour,
                                                                ProtocolVersion version);
  SourceSink2TransportLayerAdapter(ConnectorBehaviour behaviour, ProtocolVersion version);
  ~SourceSink2TransportLayerAdapter() override;

  void enableCompression(COMPRESSION_LEVEL level);
  void disableCompression();

  // The layer side the stack's builder and owner use.
  TransportLayer* layer() { return this; }
  const TransportLayer* layer() const { return this; }
  using TransportLayer::append;
  using TransportLayer::lower;
  using TransportLayer::state;
  using TransportLayer::withinWorkerThread;

  void accept(const SuccessCallback& onSuccess, const ErrorCallback& onError) override;
  void connect(const SuccessCallback& onSuccess, const ErrorCallback& onError) override;
  void close(hx::ErrorID reason) override;

  unsigned int getPendingBytes(PriorityLevel level) const override;
  void logProfile(PriorityLevel level) override;
  bool isConnected() const override;
  bool isClosed() const override;
  void onAddedConnector(int id) override;
  void onRemovedConnector(int id, const std::string& name) override;
  void onWriteEvent(SmartPtr<SerialScatterGather>& message) override;

  void onReadable() override;
  void onClose(hx::ErrorID reason) override;

  // Sets the silence after which the connection closes (cTimeoutOff: never).
  void setTimeoutMs(std::uint64_t ms) { mTimeoutMs = ms; }
  void resetTimeOut() { mTimeoutMs = cTimeoutMs; }
  // Replaces the limit of announced, reassembled and held bytes
  // (BinaryWireFormat::cMaxMessageBytes); worker thread, before data flows.
  void setMaxMessageBytes(std::uint32_t bytes) { mMaxMessageBytes = bytes; }
  ProtocolVersion protocolVersion() const { return mProtocolVersion; }
  bool compressionDisabled() const { return mCompressionDisabled; }
  COMPRESSION_LEVEL compressionLevel() const { return mCompressionLevel; }
  const FlowControl& flowControl() const { return *mFlowControl; }

  // ---- used by the commands (worker thread)
  void write(PriorityLevel priority, std::uint16_t packageId, hx::mem::MemoryAtomList& package);
  void addFrontAndProcess(const SmartPtr<Command>& command);
  void overhandDataToSubscriber(hx::mem::MemoryAtomList& body);
  // Appends to the message in reassembly (opening it); false, and the stack
  // closing, when it would pass the limit.
  bool appendToIncomingMsg(hx::mem::MemoryAtomList& part);
  bool fitsIncomingMsg(const hx::mem::MemoryAtomList& part);
  // Makes a final part the whole body: the message in reassembly with the
  // part behind it, or the part alone when none is open. False, and the
  // stack closing, when the body would pass the limit.
  bool completeIncomingMsg(hx::mem::MemoryAtomList& part);
  void onReceipt(std::uint16_t packageId, const hx::time::DateTime& stamp);
  std::uint16_t nextPackageID();
  // Refuses the peer's input: drops what is read and held, closes the stack.
  void failProtocol(hx::ErrorID reason, const char* what);

private:
  enum class Opening { Connect, Accept };
  void open(Opening how, const SuccessCallback& onSuccess, const ErrorCallback& onError);
  void onConnected(const SuccessCallback& onSuccess);
  void closeOnWorker(hx::ErrorID reason);
  void logProfileOnWorker(PriorityLevel level);
  void sendMessage(const SmartPtr<SerialScatterGather>& message);
  // A write's completion. Static: the layer beneath may complete a write
  // after this adapter has gone (its last reference can go on the network
  // thread between the write and its completion).
  static void onWritten(hx::ErrorID result, PriorityLevel priority, unsigned int size);

  void addBack(const SmartPtr<Command>& command);
  void processSendQueue();
  void processReceiveQueue();
  bool handleWriteEvent_v_0(hx::mem::MemoryAtomList& body, PriorityLevel priority);
  void handleWriteEvent_v_1(hx::mem::MemoryAtomList& body, PriorityLevel priority);
  bool appendMsgBody(const SerialScatterGather& message, PriorityLevel priority, hx::mem::MemoryAtomList& body);

  void readAll();
  // The command of a received package (empty for an unknown number).
  SmartPtr<Command> receivedCommand(unsigned command, std::uint16_t id);
  void prepareToRdNextPackage();

  void createCompressionObjects();
  void releaseCompressionObjects();
  bool initializeCompressionState(PriorityLevel priority);
  void releaseCompressionStates();
  void releaseCompressionStates(PriorityLevel priority);

  void installTimoutCheck();
  static void onTimeOutTick(const hx::AliveCheck& alive, SourceSink2TransportLayerAdapter* adapter);
  void releaseTimoutCheck();
  void onCheckTimeOut();
  bool isConnectionTimeOut() const;

  bool mHasSubscriber = false;
  std::atomic<State> mAdapterState{CLOSED};
  int mReadState = 0;
  std::deque<SmartPtr<Command>> mSendQueue;
  // Bytes taken from beneath and not yet cut into packages.
  hx::mem::MemoryAtomList mReadBuffer;
  // The payload of the package being processed.
  hx::mem::MemoryAtomList mPayload;
  std::uint32_t mHeaderWord = 0;
  SmartPtr<Command> mIncomingCmd;
  // Per command number, the command object of the last package received
  // with it, to serve the next one (commands 0 to 6).
  std::array<SmartPtr<Command>, 7> mReceivedCommands;
  bool mHasIncomingMsg = false;
  hx::mem::MemoryAtomList mIncomingMsg;
  std::deque<SmartPtr<SerialScatterGather>> mReceiveQueue;
  std::uint64_t mReceiveQueueBytes = 0;
  std::uint64_t mLastActivityMs = 0;
  std::uint64_t mTimeoutMs = cTimeoutMs;
  hx::time::PeriodicTimer mTimeoutTimer;
  std::array<int, 9> mCompressionState{};
  std::array<std::unique_ptr<z_stream>, 9> mDeflateStreams;
  std::array<std::unique_ptr<z_stream>, 9> mInflateStreams;
  ProtocolVersion mProtocolVersion;
  std::unique_ptr<FlowControl> mFlowControl;
  COMPRESSION_LEVEL mCompressionLevel = -1;
  bool mCompressionDisabled = true;
  // Set when the peer's input was refused: nothing more is read or delivered.
  bool mRefused = false;
  std::uint32_t mMaxMessageBytes;
  // Ends with the adapter; the time-out's ticks test it.
  hx::AliveCheck mAlive;
};

}  // namespace sl
