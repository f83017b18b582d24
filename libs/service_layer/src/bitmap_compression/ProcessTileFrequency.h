#pragma once
// service::bmp_processing::ProcessTileFrequency: the run code of the binary
// tile format's map lists. The scanned positions form pairs (s, a): s
// skipped positions, then a ≥ 1 written ones; each pair is one code of 1, 2
// or 4 bytes, most significant byte first, from the first row of the table
// whose fields hold s and a − 1:
//   prefix 00   skip 5 bits  written−1 1 bit    (1 byte)
//   prefix 01   skip 4       written−1 2        (1 byte)
//   prefix 10   skip 1       written−1 5        (1 byte)
//   prefix 1100 skip 3       written−1 9        (2 bytes)
//   prefix 1101 skip 9       written−1 3        (2 bytes)
//   prefix 1110 skip 6       written−1 6        (2 bytes)
//   prefix 1111 skip 14      written−1 14       (4 bytes)
// A written run longer than 16384 is split into several codes; a skip run
// longer than 16383 has no code: the writer then reports failed() and the
// caller drops what it wrote.
//
// A writer appends its codes to the map list in blocks (at the end, also
// when destroyed); a reader takes them from the front of the map list and
// answers, position by position, skipped, written or end (no code left or a
// code cut short). One thread at a time.
#include <cstdint>

namespace hx::mem {
class MemoryAtomList;
}

namespace service::bmp_processing {

class ProcessTileFrequency {
public:
  enum Step { SKIPPED = 0, WRITTEN = 1, END = -1 };

  static constexpr std::uint64_t kMaxSkip = 16383;
  static constexpr std::uint64_t kMaxWritten = 16384;

  ProcessTileFrequency(hx::mem::MemoryAtomList& map, bool reader);
  ~ProcessTileFrequency();
  ProcessTileFrequency(const ProcessTileFrequency&) = delete;
  ProcessTileFrequency& operator=(const ProcessTileFrequency&) = delete;

  // ---- writing
  void Written();
  void Skipped();
  // As n calls of Skipped().
  void Skipped(std::uint64_t n);
  // Emits the pair in progress (as (s, max(a, 1))) and appends the buffer.
  void Finish();
  bool failed() const { return mFailed; }

  // ---- reading
  Step Next();

  // Appends the code of the current pair to the buffer (split when the
  // written run is too long); false when the skip run has no code.
  bool EncodeActiveTiles();
  // Decodes the next code into s and a; false when none is left whole.
  bool DecodeActiveTiles();
  std::uint32_t GetNumberTiles() const { return mTileCount; }

private:
  void writeRun(std::uint64_t skip, std::uint64_t written);
  void flush();
  bool refill();

  hx::mem::MemoryAtomList& mMap;
  unsigned char mBuffer[128];
  unsigned mPosition = 0;
  bool mInSkipRun = true;
  std::uint64_t mSkip = 0;
  std::uint64_t mWritten = 0;
  unsigned mFill = 0;
  std::uint32_t mTileCount = 0;
  bool mReader;
  bool mFailed = false;
  bool mFinished = false;
};

}  // namespace service::bmp_processing
