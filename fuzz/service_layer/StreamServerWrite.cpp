// A peer's compressed write into a file stream server over a device in
// memory: any bytes as the deflated data, at any small offset. Nothing may
// crash, and the device never grows past the offset plus the inflation
// bound; a refused write leaves it as it was.
#include "block_device/BlockDeviceLCI.h"
#include "block_device/BlockDeviceStreamServer.h"
#include "io/NotifyInterface.h"
#include "mem/MemoryAtomList.h"
#include "presentation/IExternizable.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace service::block_device;

class Device : public BlockDeviceLCI {
public:
  bool isOpened() const override { return mOpen; }
  hx::ErrorID open(hx::io::File::AccessMode) override
  {
    mOpen = true;
    return hx::NoError;
  }
  hx::ErrorID close() override
  {
    mOpen = false;
    return hx::NoError;
  }
  hx::ErrorID flush() override { return hx::NoError; }
  unsigned read(hx::mem::MemoryAtomList&, unsigned) override { return 0; }
  unsigned write(const hx::mem::MemoryAtomList& data) override
  {
    mWritten += data.size();
    mEnd = mPosition + mWritten;
    return data.size();
  }
  hx::ErrorID truncate() override { return hx::NoError; }
  hx::ErrorID seek(int position, hx::io::SEEK_MODE) override
  {
    mPosition = static_cast<std::uint64_t>(position);
    mWritten = 0;
    return hx::NoError;
  }
  unsigned length() const override { return static_cast<unsigned>(mEnd); }
  void registerNotify(hx::io::NotifyInterface*, hx::io::Notify) override {}
  void unregisterNotify(hx::io::NotifyInterface*) override {}
  void inspectChanges() override {}
  bool mOpen = false;
  std::uint64_t mPosition = 0;
  std::uint64_t mWritten = 0;
  std::uint64_t mEnd = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 2) return 0;
  static SmartPtr<sl::IExternizable> parent(new sl::IExternizable(std::string("fuzz")));
  SmartPtr<Device> device(new Device());
  SmartPtr<BlockDeviceStreamServer> server(
      new BlockDeviceStreamServer(*parent, "", device, SHARE_PROPERTIES(1), false, "stream", false));
  server->openAsyncRequest(1, hx::io::File::AccessMode(3));
  const unsigned offset = (data[0] | (data[1] << 8)) * 16u;
  server->writeBytesRequest(2, offset, hx::mem::MemoryAtomList(data + 2, static_cast<unsigned>(size - 2)), true);
  if (device->mEnd > offset + std::uint64_t{BlockDeviceStreamServer::cMaxInflatedWrite}) std::abort();
  server = nullptr;
  return 0;
}
