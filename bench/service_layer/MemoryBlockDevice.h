#pragma once
// A read-only block device over bytes held by the caller, for the file
// stream benchmarks: reads hand out slices of the bytes without copying,
// writes are swallowed. The bytes must outlive the device. Thread rule: one
// thread at a time (the stream server's worker) reads it.
#include "block_device/BlockDeviceLCI.h"
#include "io/NotifyInterface.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace bench {

class MemoryBlockDevice : public service::block_device::BlockDeviceLCI {
public:
  explicit MemoryBlockDevice(const std::string& data) : mData(data) {}
  bool isOpened() const override { return true; }
  hx::ErrorID open(hx::io::File::AccessMode) override { return hx::NoError; }
  hx::ErrorID close() override { return hx::NoError; }
  hx::ErrorID flush() override { return hx::NoError; }
  unsigned read(hx::mem::MemoryAtomList& out, unsigned n) override
  {
    const std::size_t count = std::min<std::size_t>(n, mData.size() - std::min(mPosition, mData.size()));
    out.push_back(mData.data() + mPosition, static_cast<unsigned>(count));
    mPosition += count;
    return static_cast<unsigned>(count);
  }
  unsigned write(const hx::mem::MemoryAtomList& data) override { return data.size(); }
  hx::ErrorID truncate() override { return hx::NoError; }
  hx::ErrorID seek(int position, hx::io::SEEK_MODE) override
  {
    mPosition = static_cast<std::size_t>(position);
    return hx::NoError;
  }
  unsigned length() const override { return static_cast<unsigned>(mData.size()); }
  void registerNotify(hx::io::NotifyInterface*, hx::io::Notify) override {}
  void unregisterNotify(hx::io::NotifyInterface*) override {}
  void inspectChanges() override {}

private:
  const std::string& mData;
  std::size_t mPosition = 0;
};

}  // namespace bench
