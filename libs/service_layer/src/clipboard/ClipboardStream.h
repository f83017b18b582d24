#pragma once
// service::ClipboardStream: the bytes of one clipboard format as a read-only
// device, so that a file stream server can serve them to a peer like a file.
// It shares the bytes of the data list's entry (no copy) and keeps them as
// they were when it was built; later changes of the list do not reach it.
//
// Threads: its file stream server calls it on the thread that handles the
// peer's requests, and closes it on the thread where the stream's holder
// ends, which may run at the same time. Every call takes the stream's own
// lock, and none calls out while it holds it.
// Bad input: writing modes give hx_NotSupportedFeature, an unknown seek mode
// hx_WrongParameter; positions are clamped to the bytes; a format missing
// from the list gives a stream of length 0.
#include "block_device/BlockDeviceLCI.h"
#include "clipboard/ClipboardFormats.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace service {

class ClipboardStream : public block_device::BlockDeviceLCI {
public:
  ClipboardStream(const DataList& data, const std::string& format);

  bool isOpened() const override;
  hx::ErrorID open(hx::io::File::AccessMode mode) override;
  hx::ErrorID close() override;
  hx::ErrorID flush() override { return hx::NoError; }
  unsigned read(hx::mem::MemoryAtomList& out, unsigned n) override;
  unsigned write(const hx::mem::MemoryAtomList& data) override;
  hx::ErrorID truncate() override;
  hx::ErrorID seek(int offset, hx::io::SEEK_MODE mode) override;
  unsigned length() const override;
  // The bytes never change by themselves: nothing is ever reported.
  void registerNotify(hx::io::NotifyInterface*, hx::io::Notify) override {}
  void unregisterNotify(hx::io::NotifyInterface*) override {}
  void inspectChanges() override {}

  const std::string& format() const { return mFormat; }
  std::uint32_t position() const;

private:
  // Slices over mBytes from mAheadAt to the end: a read at that position
  // takes its slices from the front instead of walking all of mBytes, so a
  // format read block after block costs its own size and not the format's.
  void aheadAtPosition();

  mutable std::mutex mLock;
  std::string mFormat;
  hx::mem::MemoryAtomList mBytes;
  hx::mem::MemoryAtomList mAhead;
  std::uint32_t mAheadAt = 0;
  bool mAheadValid = false;
  std::uint32_t mPosition = 0;
  std::int32_t mOpened = 0;
};

}  // namespace service
