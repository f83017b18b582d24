#pragma once
// A bottom layer for handshake tests: it holds the bytes a test hands it and
// records what is written and every close request. Like the TCP layer it
// reports success of accept or connect and the end of a close later, on the
// worker thread. Build and drive it on a thread with a queue.
#include "mem/MemoryAtomList.h"
#include "transport/TransportLayer.h"

#include <string>
#include <vector>

namespace sl::testing {

class FakeLowerLayer : public sl::TransportLayer {
public:
  // The next accept or connect fails with `code` (NoError: succeeds).
  void failOpeningWith(hx::ErrorID code) { mOpenError = code; }

  void accept(const SuccessCallback& onSuccess, const ErrorCallback& onError) override;
  void connect(const SuccessCallback& onSuccess, const ErrorCallback& onError) override;
  // Records the request; the first one ends the connection (posted).
  void close(hx::ErrorID reason) override;
  hx::ErrorID read(unsigned int n, hx::mem::MemoryAtomList* out) override;
  hx::ErrorID readAll(hx::mem::MemoryAtomList* out) override;
  void write(const hx::mem::MemoryAtomList& data, const ErrorCallback& onWritten) override;
  void logProfile() override {}
  State state() const override { return mState; }

  // Bytes from the peer, announced to the layer above while connected.
  void deliver(const std::string& bytes);
  // The peer ends the connection with `reason`, announced at once.
  void peerClosed(hx::ErrorID reason);

  // Everything written, joined, and each write apart.
  std::string written() const;
  const std::vector<std::string>& writes() const { return mWrites; }
  const std::vector<hx::ErrorID>& closeRequests() const { return mCloseRequests; }
  unsigned int buffered() const { return mReceived.size(); }

private:
  void open(const SuccessCallback& onSuccess, const ErrorCallback& onError);

  hx::ErrorID mOpenError = hx::NoError;
  State mState = CLOSED;
  hx::mem::MemoryAtomList mReceived;
  std::vector<std::string> mWrites;
  std::vector<hx::ErrorID> mCloseRequests;
};

}  // namespace sl::testing
