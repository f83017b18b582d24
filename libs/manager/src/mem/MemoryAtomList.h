#pragma once
// hx::mem::MemoryAtomList: the byte buffer of every serialization, message,
// file transfer, compression and transport. It is a chain of slices
// (hx::mem::MemoryAtom) of shared, reference-counted 8140-byte blocks: moving
// bytes to another list, taking a view and splitting never copy bytes, they
// only make and relink slices. Appends copy into the calling thread's current
// block, so consecutive small appends on one thread extend one slice.
//
// A list carries no lock: one thread uses it at a time; lists move between
// threads as whole objects, and their slices and blocks stay valid there.
// Sizes are unsigned 32-bit: a list holds less than 4 GiB, and an append that
// would pass that is refused (logged). Removing, peeking or copying more than
// the list holds stops at its end (the functions return how many bytes they
// handled), and iterators stop at the ends of their chain. Lengths of strings
// (operator<< and >>) are 4 bytes, least significant first.
#include "ErrorID.h"
#include "mem/MemoryAtom.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <pthread.h>
#include <string>
#include <sys/uio.h>
#include <utility>
#include <vector>

typedef struct z_stream_s z_stream;

namespace hx {
class Crc16;
class Crc32;
}  // namespace hx

namespace hx::mem {

class MemoryAtomList {
public:
  // The largest number of bytes a list can hold.
  static constexpr std::uint32_t kMaxSize = 0xFFFFFFFFu;

  // A position: a slice and an offset in it. Moves leave a position at the
  // start of the next non-empty slice rather than at the end of the previous
  // one, except at the last slice; they never leave the chain.
  class iterator {
  public:
    iterator() = default;
    iterator(MemoryAtom* atom, std::uint32_t offset) : mAtom(atom), mOffset(offset) { normalize(); }

    MemoryAtom* atom() const { return mAtom; }
    std::uint32_t offset() const { return mOffset; }

    iterator& operator+=(unsigned n);
    iterator& operator-=(unsigned n);
    // Overwrite bytes at the position (the list's size does not change) and
    // advance past them; they stop at the end of the chain and return the
    // number of bytes written.
    unsigned write(const void* data, unsigned n);
    unsigned write(const MemoryAtomList& src);
    unsigned fill(unsigned char value, unsigned n);
    // Copies out.second bytes (as many as there are) to out.first and advances.
    iterator& operator>>(std::pair<void*, unsigned> out);

    bool operator==(const iterator& other) const = default;

  private:
    friend class MemoryAtomList;
    void normalize();
    // Calls f(bytes, done so far, run) for the runs of n bytes from here on
    // and advances past them; returns the bytes walked.
    template <class F>
    unsigned walk(unsigned n, F f);

    MemoryAtom* mAtom = nullptr;
    std::uint32_t mOffset = 0;
  };

  MemoryAtomList();
  explicit MemoryAtomList(unsigned n);
  MemoryAtomList(const void* data, unsigned n);
  // A view: new slices that share other's blocks; no byte is copied.
  MemoryAtomList(const MemoryAtomList& other);
  // Take other's slices; other is left empty.
  MemoryAtomList(MemoryAtomList&& other) noexcept;
  // A hand-over, not a copy: afterwards both lists name the very same
  // slices, so appending to either changes what the other holds. Code that
  // needs an independent list copy-constructs it.
  MemoryAtomList& operator=(const MemoryAtomList& other);
  MemoryAtomList& operator=(MemoryAtomList&& other) noexcept;
  ~MemoryAtomList();

  std::uint32_t size() const { return mSize; }
  bool empty() const { return mSize == 0; }
  MemoryAtom* first() const { return mFirst.get(); }
  MemoryAtom* last() const { return mLast; }
  iterator begin() const { return iterator(mFirst.get(), 0); }
  iterator end() const { return iterator(mLast, mLast->mLength); }

  // ---- appending and prepending (into the calling thread's current block)
  // Copies n bytes; a null data appends nothing.
  void push_back(const void* data, unsigned n);
  // n bytes of room, not written (to be filled through the slices).
  void push_back(unsigned n);
  // Moves all of other's slices to the end; other is left empty.
  void push_back(MemoryAtomList& other);
  void push_front(const void* data, unsigned n);
  void push_front(unsigned n);
  void push_front(MemoryAtomList& other);
  void write(const std::string& s);
  // The length as 4 bytes, least significant first, then the bytes.
  MemoryAtomList& operator<<(const std::string& s);

  // ---- removing; each returns the number of bytes removed
  unsigned pop_front(void* out, unsigned n);
  // Moves the first n bytes to the end of out without copying.
  unsigned pop_front(MemoryAtomList& out, unsigned n);
  unsigned pop_front(unsigned n);
  unsigned pop_back(void* out, unsigned n);
  unsigned pop_back(MemoryAtomList& out, unsigned n);
  unsigned pop_back(unsigned n);
  // Empties s, then append(s, n).
  unsigned read(std::string& s, unsigned n);
  // Removes n bytes from the front into s, then drops every trailing zero
  // byte of s (also those s held before).
  unsigned append(std::string& s, unsigned n);
  // Reads a string written by operator<<. When the list holds less than the
  // length and the bytes it announces, nothing is removed, s is unchanged
  // and the result is sl_DataContentError.
  [[nodiscard]] hx::ErrorID operator>>(std::string& s);
  // Splits the position's slice: a new slice with the bytes from the
  // position to the slice's end is linked after it; returns the new slice.
  MemoryAtom* rip(iterator& at);
  // Cuts this list at the position, keeping the bytes before it; `into`
  // (a new slice) takes the place of the position's slice with the bytes
  // of that slice before the offset.
  void extract_left(const iterator& at, MemoryAtom* into);
  // Drops the bytes before the position; `into` (a new slice) takes the
  // place of the position's slice with its bytes from the offset on.
  void extract_right(const iterator& at, MemoryAtom* into);

  // ---- reading without removing
  void peek(MemoryAtomList& out) const;
  // Appends to out new slices over the first n bytes (sharing the blocks).
  unsigned peek_front(MemoryAtomList& out, unsigned n) const;
  void peek(std::string& s) const;
  void copy(void* out) const;
  // Appends a copy of all bytes to out (into the calling thread's block).
  void copy(MemoryAtomList& out) const;
  // Appends a copy of the bytes from `from` up to `to` (or the chain's end).
  unsigned copy(MemoryAtomList& out, const iterator& from, const iterator& to) const;
  unsigned copy_front(void* out, unsigned n) const;
  unsigned copy_back(void* out, unsigned n) const;
  // Fills v (emptied first) with every non-empty slice, at most max of them
  // (all for -1); returns the number of segments and the bytes they cover.
  std::pair<int, unsigned> get_data_segments(std::vector<iovec>& v, int max) const;
  // 0 when equal; else the sign of the first differing byte (its index in
  // *at); when one is a prefix of the other, -1 when a is the longer and 1
  // when a is the shorter (*at then receives the shorter length).
  static int compare(const MemoryAtomList& a, const MemoryAtomList& b, unsigned* at = nullptr);
  // Compares n bytes from the position with data: 0 equal, the sign at the
  // first difference (*at its index), 1 when the list ends first (*at the
  // number compared); for n = 0, 0 with a slice and -1 without.
  static int compare(const iterator& it, const void* data, unsigned n, unsigned* at = nullptr);
  // Offset from `from` of the first place before `to` where all bytes of s
  // follow (compared up to the list's end); 0xFFFFFFFF for none, 0 for "".
  static unsigned find_first_of(const iterator& from, const iterator& to, const std::string& s);
  // The structure check, run fully on every 100th call (else true).
  bool check_integrity() const;
  // The full check every time (links, cycles, size), logged like the above.
  bool check_integrity_now() const;

  // ---- compression (zlib streams owned by the caller)
  // Deflates n bytes and appends the output; with finish then flushes with
  // flushMode. compress(zs, nullptr, 0, true, mode) only flushes.
  hx::ErrorID compress(z_stream* zs, const void* data, unsigned n, bool finish, int flushMode);
  // Deflates every non-empty slice of src in order (src unchanged) and
  // appends the output; with finish and no error then flushes.
  hx::ErrorID compress(z_stream* zs, const MemoryAtomList& src, bool finish, int flushMode);
  // Replaces the bytes by their deflated form, the last slice flushed with
  // flushMode; an empty list stays empty and makes no flush output.
  hx::ErrorID compress(z_stream* zs, int flushMode);
  // Inflates from the front of this list into out until out is full or the
  // input is used up, and removes the consumed input.
  hx::ErrorID decompress(z_stream* zs, void* out, unsigned outLen, bool finish);
  // Replaces the bytes by their inflated form. sourceLength only serves the
  // log line. The output stops with dl_CompressionError before it would
  // exceed maxLength bytes (the peer decides how much a small stream
  // inflates to); dl_CompressionError for corrupt input; sl_DataContentError
  // when input is left over after the end of the stream.
  hx::ErrorID decompress(z_stream* zs, int sourceLength, std::uint32_t maxLength = kMaxSize);

  // ---- Base64 (72 characters a line, closed by one line feed) and checksums
  static void base64(MemoryAtomList& out, const MemoryAtomList& in);
  void base64();
  static void unbase64(MemoryAtomList& out, const MemoryAtomList& in);
  void unbase64();
  void crc16(hx::Crc16& crc) const;
  void crc32(hx::Crc32& crc) const;
  std::uint16_t crc16() const;
  std::uint32_t crc32() const;

  // ---- the per-thread current blocks
  // Starts the process-wide state (called once by the foundation's start)
  // and registers the calling thread.
  static hx::ErrorID Init();
  // Drops every thread's current block (the foundation's release).
  static void Exit();
  // The thread event's handler: 2 (running) gives the calling thread its
  // current block, 3 (finished) drops the thread's block.
  static void ManageThreadStates(pthread_t thread, int state);
  // The calling thread's current block as a slice over its free bytes:
  // data is the first free byte, length the number of free bytes.
  static MemoryAtom& GetMemoryAtomAllocator();
  // Gives the calling thread a fresh current block and returns it.
  static MemoryAtom& TakeFreshMemoryAtomAllocator();
  static std::atomic<int> calls;

private:
  // Position n bytes into the list (at a slice boundary: the next slice's start).
  iterator positionFromFront(unsigned n) const;
  // Position n bytes before the end.
  iterator positionFromBack(unsigned n) const;
  void appendBytes(const unsigned char* data, unsigned n);
  void prependBytes(const unsigned char* data, unsigned n);
  void appendToCurrent(MemoryAtom& current, const unsigned char* data, unsigned n);
  void prependToCurrent(MemoryAtom& current, const unsigned char* data, unsigned n);
  void linkAfterLast(SharedRef<MemoryAtom> atom);
  void linkBeforeFirst(SharedRef<MemoryAtom> atom);
  bool roomFor(std::uint64_t n) const;
  void linkChain(SharedRef<MemoryAtom> first, MemoryAtom* last, std::uint32_t bytes);
  void resetEmpty();
  bool verify() const;

  SharedRef<MemoryAtom> mFirst;
  MemoryAtom* mLast = nullptr;
  std::uint32_t mSize = 0;
};

std::ostream& operator<<(std::ostream& os, const MemoryAtomList& list);
// Dumps the list, showing at most `second` bytes.
std::ostream& operator<<(std::ostream& os, const std::pair<const MemoryAtomList, unsigned>& list);

}  // namespace hx::mem
