#pragma once
// sl::JSON2TransportLayerAdapter: the top layer of a JSON channel. A writer
// hands it whole JSON texts, which go unchanged to the layer below, one
// write each. Received bytes are cut into top-level objects and arrays by
// counting braces and brackets outside strings (ParseState); every text
// goes to the one registered receiver, oldest first. Bytes between values
// are discarded; content is not validated.
//
// Thread rule: the worker thread is the one that created the adapter (the
// factory's network thread). accept, connect, close and writeJson may be
// called on any thread and are moved there. registerReceiver,
// resetReceiver and hasSubscriber may be called on any thread; the
// receiver always runs on the worker thread, and once resetReceiver has
// returned it is not called again (texts not yet delivered stay queued for
// the next receiver). The receiver gets (0, text) per text and, once, (the
// close reason, empty pointer) when the stack closes.
//
// Bad input: malformed bytes never stop the scan. A value that stays open
// beyond cMaxUnfinishedBytes, a value nesting objects and arrays deeper than
// cMaxDepth (refused at the opening byte that passes it, so that the scan
// holds no more than the text's own bytes), or more than cMaxQueuedBytes of
// texts waiting for a receiver, closes the stack with sl_DataContentError
// and one error line. How long a value has stayed open is told by
// unfinishedSinceMs; the owner of the channel, which knows its reply
// time-out, ends a channel whose value stays open too long.
#include "delegate/CallBack.h"
#include "mem/MemoryAtomList.h"
#include "presentation/TransportProperties.h"
#include "transport/TransportLayer.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sl {

class JSON2TransportLayerAdapter : public hx::delegate::CallBack, public TransportLayer {
public:
  using Text = boost::shared_ptr<std::string>;
  using Receiver = boost::function<void(hx::ErrorID, Text)>;

  // Far above the largest text the system sends.
  static constexpr std::size_t cMaxUnfinishedBytes = 16u * 1024 * 1024;
  static constexpr std::size_t cMaxQueuedBytes = 16u * 1024 * 1024;
  // Objects and arrays open at once. The system's texts nest a few dozen
  // levels; each level costs the scan a stack entry of its own.
  static constexpr std::size_t cMaxDepth = 512;
  // unfinishedSinceMs while no value is open.
  static constexpr std::uint64_t cNoValueOpen = ~std::uint64_t(0);

  // The incremental framing scan over a receive buffer: resumes where it
  // stopped, so every byte is examined once.
  struct ParseState {
    enum PARSE_STATE : std::int32_t {
      IN_OBJECT = 1,
      IN_ARRAY = 2,
      IN_STRING = 3,
    };
    std::vector<std::pair<PARSE_STATE, std::int32_t>> mStack;
    std::uint64_t mPos = 0;
    std::uint64_t mMsgStart = 0;
    char mPrevChar = 0;
    std::int32_t mClosedCount = 0;
    // Set when an opening byte would have passed cMaxDepth; the scan then
    // stops at that byte.
    bool mTooDeep = false;

    // Cuts the first complete top-level object or array out of the bytes
    // of `buffer` from `*from` on, as if those before had been cut already
    // (the positions of the scan count from there); empty when none is
    // complete yet or the nesting passed cMaxDepth (mTooDeep). A text found
    // moves `*from` behind it, the bytes staying in the buffer, or takes the
    // buffer's storage over and sets `*from` to 0; the caller erases the
    // first `*from` bytes once it has cut all it can, so that a read of many
    // texts is not moved up once per text.
    Text tryFindMsgFrom(std::string* buffer, std::size_t* from);
    // The bytes [start, end) as a text; the buffer keeps the bytes from end.
    Text popMsg(std::string* buffer, unsigned int start, unsigned int end);
    // The bytes [start, end) of the buffer as a text, for tryFindMsgFrom.
    Text cut(std::string* buffer, std::size_t* from, std::size_t start, std::size_t end);
    // Goes on with the open string from `pos`: the position after its
    // closing quote (popped), or `size` while it stays open.
    std::size_t scanString(const char* bytes, std::size_t pos, std::size_t size);
    void reset();
    // True while a value or a top-level string is open.
    bool inValue() const { return !mStack.empty(); }
  };

  // A new adapter with no layer below; put it into a SmartPtr at once.
  static JSON2TransportLayerAdapter* create();
  // Cuts every bound call first, then releases queue, buffers and layers.
  ~JSON2TransportLayerAdapter() override;

  void connect(const SuccessCallback& onSuccess, const ErrorCallback& onError) override;
  void accept(const SuccessCallback& onSuccess, const ErrorCallback& onError) override;
  // Keeps the adapter alive until the stack has closed (unless it is
  // closed already), then closes the layer below with the reason.
  void close(hx::ErrorID reason) override;
  // `text` must not be empty; its bytes are shared, not copied, until sent.
  void writeJson(const Text& text);
  void registerReceiver(const Receiver& receiver);
  void resetReceiver();
  bool hasSubscriber() const;
  // hx::time::time_ms() of the read in which the value still open began,
  // or cNoValueOpen. Any thread.
  std::uint64_t unfinishedSinceMs() const { return mValueBegunMs.load(); }
  // Replaces the two limits (the constants above by default); worker
  // thread, before data flows. Tests use small ones.
  void setLimits(std::size_t maxUnfinishedBytes, std::size_t maxQueuedBytes);

  void onReadable() override;
  void onClose(hx::ErrorID reason) override;
  // Lets go of the hold a close under way keeps on the adapter.
  void abandon() override;
  void onConnected(const SuccessCallback& onSuccess);
  // A write's completion. Static: the layer beneath may complete a write
  // after this adapter has gone (its last reference can go on the network
  // thread between the write and its completion).
  static void onWritten(hx::ErrorID result, PriorityLevel priority, unsigned int bytes);

private:
  JSON2TransportLayerAdapter();

  enum class Opening { Connect, Accept };
  void open(Opening how, const SuccessCallback& onSuccess, const ErrorCallback& onError);
  void closeOnWorker(hx::ErrorID reason);
  void readAll();
  // Cuts the texts read so far; names the limit the bytes behind them
  // passed, if any.
  const char* scanForJsonMsgs();
  void tryDeliverJsonMsgs();
  // The receiver for one call, marked as running; empty when none.
  Receiver takeReceiverForCall();
  void endReceiverCall();
  void overflow(const char* what);

  hx::mem::MemoryAtomList mReadAtoms;
  std::string mReadBuffer;
  ParseState mParseState;
  std::deque<Text> mReceivedMsgs;
  std::size_t mQueuedBytes = 0;
  std::size_t mMaxUnfinishedBytes = cMaxUnfinishedBytes;
  std::size_t mMaxQueuedBytes = cMaxQueuedBytes;
  bool mOverflowed = false;
  // Written on the worker, read by the owner's thread.
  std::atomic<std::uint64_t> mValueBegunMs{cNoValueOpen};

  // Guards the receiver, the running-call mark and mSelfHold, which other
  // threads change.
  mutable std::mutex mReceiverLock;
  std::condition_variable mReceiverIdle;
  Receiver mReceiver;
  bool mReceiverRunning = false;
  SmartPtr<JSON2TransportLayerAdapter> mSelfHold;
};

}  // namespace sl
