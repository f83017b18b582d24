// Pieces of blocks from a peer into one read of a file stream client: any
// flags, block numbers, lengths and compression. The assembled buffer never
// exceeds the read's length, a block never inflates past a block, and a
// read finishes only once every block of its range completed.
#include "block_device/BlockDeviceStreamClient.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <cstdlib>

using service::block_device::BlockDeviceStreamClient;
using service::block_device::BlockDeviceStreamRMI;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 6) return 0;
  // Header: offset within the first blocks and a length of up to 4 blocks.
  const std::uint32_t offset = (data[0] | (data[1] << 8)) * 7u;
  const std::uint32_t length = 1 + ((data[2] | (data[3] << 8)) * 4u) % (4 * BlockDeviceStreamRMI::cChunkSize);
  BlockDeviceStreamClient::PendingReadRequest read(offset, length, 1);
  std::size_t at = 4;
  // Pieces: flags byte (bits 0-1 first/last, bit 2 compressed), block byte
  // (relative to the first block), a length byte, then that many bytes.
  while (at + 3 <= size) {
    const std::uint8_t flags = data[at];
    const std::uint32_t block = read.mFirstBlock + (data[at + 1] % 8);
    const std::size_t n = data[at + 2];
    at += 3;
    const std::size_t take = n < size - at ? n : size - at;
    hx::mem::MemoryAtomList piece(data + at, static_cast<unsigned>(take));
    at += take;
    read.append(block, piece, (flags & 4) != 0, (flags & 1) != 0, (flags & 2) != 0);
    if (read.mBlocksOutstanding < 0) std::abort();
    if (read.mBlocksOutstanding == 0) break;
  }
  if (read.mBlocksOutstanding == 0) {
    hx::mem::MemoryAtomList out;
    hx::ErrorID error = hx::NoError;
    read.move(out, &error);
    if (error == hx::NoError && out.size() > length) std::abort();
    if (error != hx::NoError && !out.empty()) std::abort();
  }
  return 0;
}
