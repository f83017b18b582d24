#include "mem/MemoryAtomList.h"

#include "StringUtils.h"

#include "log/FullLog.h"

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <ostream>
#include <unordered_set>

namespace hx::mem {
namespace {

// A partly filled current block still takes the head of a large append
// when it has at least this many free bytes (or as many as remain).
constexpr unsigned kMinSplitRoom = 64;
// Bytes that append(std::string&) moves per step.
constexpr unsigned kStringPiece = 512;
constexpr unsigned kIntegrityEvery = 100;

}  // namespace

// ---- iterator ----

void MemoryAtomList::iterator::normalize()
{
  while (mAtom && mOffset >= mAtom->mLength && mAtom->mNext) {
    mAtom = mAtom->mNext.get();
    mOffset = 0;
  }
  if (mAtom && mOffset > mAtom->mLength) mOffset = mAtom->mLength;
}

MemoryAtomList::iterator& MemoryAtomList::iterator::operator+=(unsigned n)
{
  while (mAtom && n > 0) {
    const std::uint32_t room = mAtom->mLength - mOffset;
    if (n < room || !mAtom->mNext) {
      mOffset += std::min(n, room);
      break;
    }
    n -= room;
    mAtom = mAtom->mNext.get();
    mOffset = 0;
  }
  normalize();
  return *this;
}

MemoryAtomList::iterator& MemoryAtomList::iterator::operator-=(unsigned n)
{
  while (mAtom && n > 0) {
    if (n <= mOffset || !mAtom->mPrevious) {
      mOffset -= std::min(n, mOffset);
      break;
    }
    n -= mOffset;
    mAtom = mAtom->mPrevious;
    mOffset = mAtom->mLength;
  }
  normalize();
  return *this;
}

template <class F>
unsigned MemoryAtomList::iterator::walk(unsigned n, F f)
{
  unsigned done = 0;
  while (mAtom && done < n && mOffset < mAtom->mLength) {
    const unsigned k = std::min(n - done, mAtom->mLength - mOffset);
    f(mAtom->mData + mOffset, done, k);
    done += k;
    mOffset += k;
    normalize();
  }
  return done;
}

unsigned MemoryAtomList::iterator::write(const void* data, unsigned n)
{
  const auto* src = static_cast<const unsigned char*>(data);
  return walk(n, [&](unsigned char* at, unsigned done, unsigned k) { std::memcpy(at, src + done, k); });
}

unsigned MemoryAtomList::iterator::write(const MemoryAtomList& src)
{
  unsigned done = 0;
  for (const MemoryAtom* a = src.mFirst.get(); a; a = a->mNext.get()) {
    if (a->mLength == 0) continue;
    const unsigned k = write(a->mData, a->mLength);
    done += k;
    if (k < a->mLength) break;
  }
  return done;
}

unsigned MemoryAtomList::iterator::fill(unsigned char value, unsigned n)
{
  return walk(n, [&](unsigned char* at, unsigned, unsigned k) { std::memset(at, value, k); });
}

MemoryAtomList::iterator& MemoryAtomList::iterator::operator>>(std::pair<void*, unsigned> out)
{
  auto* dst = static_cast<unsigned char*>(out.first);
  walk(out.second, [&](const unsigned char* at, unsigned done, unsigned k) { std::memcpy(dst + done, at, k); });
  return *this;
}

// ---- construction ----

MemoryAtomList::MemoryAtomList() : mFirst(new MemoryAtom(nullptr, nullptr, 0)), mLast(mFirst.get()) {}

MemoryAtomList::MemoryAtomList(unsigned n) : MemoryAtomList() { push_back(n); }

MemoryAtomList::MemoryAtomList(const void* data, unsigned n) : MemoryAtomList() { push_back(data, n); }

MemoryAtomList::MemoryAtomList(const MemoryAtomList& other) : MemoryAtomList() { other.peek_front(*this, other.mSize); }

MemoryAtomList::MemoryAtomList(MemoryAtomList&& other) noexcept : MemoryAtomList() { *this = std::move(other); }

MemoryAtomList& MemoryAtomList::operator=(const MemoryAtomList& other)
{
  mFirst = other.mFirst;
  mLast = other.mLast;
  mSize = other.mSize;
  return *this;
}

MemoryAtomList& MemoryAtomList::operator=(MemoryAtomList&& other) noexcept
{
  if (this != &other) {
    mFirst = std::move(other.mFirst);
    mLast = other.mLast;
    mSize = other.mSize;
    other.resetEmpty();
  }
  return *this;
}

MemoryAtomList::~MemoryAtomList() = default;

// ---- linking ----

bool MemoryAtomList::roomFor(std::uint64_t n) const
{
  if (n <= static_cast<std::uint64_t>(kMaxSize - mSize)) return true;
  HX_LOG(LogError) << "MemoryAtomList: adding " << n << " bytes to " << mSize
                   << " would pass the largest size of a list, refused";
  return false;
}

void MemoryAtomList::linkAfterLast(SharedRef<MemoryAtom> atom)
{
  atom->mPrevious = mLast;
  MemoryAtom* raw = atom.get();
  mLast->mNext = std::move(atom);
  mLast = raw;
}

void MemoryAtomList::linkBeforeFirst(SharedRef<MemoryAtom> atom)
{
  mFirst->mPrevious = atom.get();
  atom->mNext = std::move(mFirst);
  mFirst = std::move(atom);
}

void MemoryAtomList::resetEmpty()
{
  mFirst.reset(new MemoryAtom(nullptr, nullptr, 0));
  mLast = mFirst.get();
  mSize = 0;
}

void MemoryAtomList::linkChain(SharedRef<MemoryAtom> first, MemoryAtom* last, std::uint32_t bytes)
{
  first->mPrevious = mLast;
  mLast->mNext = std::move(first);
  mLast = last;
  mSize += bytes;
}

// ---- appending and prepending ----

void MemoryAtomList::appendToCurrent(MemoryAtom& current, const unsigned char* data, unsigned n)
{
  unsigned char* at = current.mData;
  if (mLast->endsAt(current.mBlock.get(), at))
    mLast->mLength += n;
  else
    linkAfterLast(SharedRef<MemoryAtom>(new MemoryAtom(current.mBlock.get(), at, n)));
  if (data) std::memcpy(at, data, n);
  current.mData += n;
  current.mLength -= n;
  mSize += n;
}

void MemoryAtomList::prependToCurrent(MemoryAtom& current, const unsigned char* data, unsigned n)
{
  unsigned char* freeEnd = current.mData + current.mLength;
  unsigned char* at = freeEnd - n;
  if (mFirst->mBlock.get() == current.mBlock.get() && mFirst->mData == freeEnd) {
    mFirst->mData = at;
    mFirst->mLength += n;
  } else {
    linkBeforeFirst(SharedRef<MemoryAtom>(new MemoryAtom(current.mBlock.get(), at, n)));
  }
  if (data) std::memcpy(at, data, n);
  current.mLength -= n;
  mSize += n;
}

void MemoryAtomList::appendBytes(const unsigned char* data, unsigned n)
{
  if (n == 0 || !roomFor(n)) return;
  MemoryAtom* current = &GetMemoryAtomAllocator();
  if (current->mLength >= n) return appendToCurrent(*current, data, n);
  // Whole blocks of their own for the bulk; they never become current.
  while (n >= kMemoryBlockSize) {
    SharedRef<MemoryAtom> atom(new MemoryAtom());
    if (data) {
      std::memcpy(atom->mData, data, kMemoryBlockSize);
      data += kMemoryBlockSize;
    }
    linkAfterLast(std::move(atom));
    mSize += kMemoryBlockSize;
    n -= kMemoryBlockSize;
  }
  if (n == 0) return;
  if (current->mLength >= std::min(n, kMinSplitRoom)) {
    const unsigned k = std::min(n, current->mLength);
    appendToCurrent(*current, data, k);
    if (data) data += k;
    n -= k;
  }
  if (n == 0) return;
  appendToCurrent(TakeFreshMemoryAtomAllocator(), data, n);
}

void MemoryAtomList::prependBytes(const unsigned char* data, unsigned n)
{
  if (n == 0 || !roomFor(n)) return;
  MemoryAtom* current = &GetMemoryAtomAllocator();
  if (current->mLength >= n) return prependToCurrent(*current, data, n);
  // From the end of the source: whole blocks for the tail.
  while (n >= kMemoryBlockSize) {
    SharedRef<MemoryAtom> atom(new MemoryAtom());
    if (data) std::memcpy(atom->mData, data + n - kMemoryBlockSize, kMemoryBlockSize);
    linkBeforeFirst(std::move(atom));
    mSize += kMemoryBlockSize;
    n -= kMemoryBlockSize;
  }
  if (n == 0) return;
  if (current->mLength >= std::min(n, kMinSplitRoom)) {
    const unsigned k = std::min(n, current->mLength);
    prependToCurrent(*current, data ? data + n - k : nullptr, k);
    n -= k;
  }
  if (n == 0) return;
  prependToCurrent(TakeFreshMemoryAtomAllocator(), data, n);
}

void MemoryAtomList::push_back(const void* data, unsigned n)
{
  if (data) appendBytes(static_cast<const unsigned char*>(data), n);
}

void MemoryAtomList::push_back(unsigned n) { appendBytes(nullptr, n); }

void MemoryAtomList::push_back(MemoryAtomList& other)
{
  if (&other == this || other.mSize == 0 || !roomFor(other.mSize)) return;
  MemoryAtom* last = other.mLast;
  const std::uint32_t bytes = other.mSize;
  SharedRef<MemoryAtom> first = std::move(other.mFirst);
  other.resetEmpty();
  linkChain(std::move(first), last, bytes);
}

void MemoryAtomList::push_front(const void* data, unsigned n)
{
  if (data) prependBytes(static_cast<const unsigned char*>(data), n);
}

void MemoryAtomList::push_front(unsigned n) { prependBytes(nullptr, n); }

void MemoryAtomList::push_front(MemoryAtomList& other)
{
  if (&other == this || other.mSize == 0 || !roomFor(other.mSize)) return;
  other.linkChain(std::move(mFirst), mLast, mSize);
  mFirst = std::move(other.mFirst);
  mLast = other.mLast;
  mSize = other.mSize;
  other.resetEmpty();
}

void MemoryAtomList::write(const std::string& s)
{
  if (roomFor(s.size())) push_back(s.data(), static_cast<unsigned>(s.size()));
}

MemoryAtomList& MemoryAtomList::operator<<(const std::string& s)
{
  if (!roomFor(std::uint64_t{4} + s.size())) return *this;
  const auto n = static_cast<std::uint32_t>(s.size());
  const unsigned char length[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                   static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  push_back(length, 4);
  push_back(s.data(), n);
  return *this;
}

// ---- positions and splitting ----

MemoryAtomList::iterator MemoryAtomList::positionFromFront(unsigned n) const
{
  MemoryAtom* a = mFirst.get();
  while (a->mNext && n >= a->mLength) {
    n -= a->mLength;
    a = a->mNext.get();
  }
  return iterator(a, std::min(n, a->mLength));
}

MemoryAtomList::iterator MemoryAtomList::positionFromBack(unsigned n) const
{
  MemoryAtom* a = mLast;
  while (a->mPrevious && n > a->mLength) {
    n -= a->mLength;
    a = a->mPrevious;
  }
  iterator at;
  at.mAtom = a;
  at.mOffset = a->mLength - std::min(n, a->mLength);
  return at;
}

MemoryAtom* MemoryAtomList::rip(iterator& at)
{
  MemoryAtom* a = at.mAtom;
  const std::uint32_t offset = std::min(at.mOffset, a->mLength);
  SharedRef<MemoryAtom> right(new MemoryAtom(a->mBlock.get(), a->mData + offset, a->mLength - offset));
  right->mNext = std::move(a->mNext);
  if (right->mNext) right->mNext->mPrevious = right.get();
  right->mPrevious = a;
  a->mLength = offset;
  MemoryAtom* raw = right.get();
  a->mNext = std::move(right);
  if (mLast == a) mLast = raw;
  return raw;
}

void MemoryAtomList::extract_left(const iterator& at, MemoryAtom* into)
{
  MemoryAtom* a = at.mAtom;
  SharedRef<MemoryAtom> keep(into);
  into->mBlock = a->mBlock;
  into->mData = a->mData;
  into->mLength = std::min(at.mOffset, a->mLength);
  into->mNext.reset();
  into->mPrevious = a->mPrevious;
  std::uint32_t bytes = into->mLength;
  for (const MemoryAtom* p = a->mPrevious; p; p = p->mPrevious) bytes += p->mLength;
  if (a->mPrevious)
    a->mPrevious->mNext = std::move(keep);
  else
    mFirst = std::move(keep);
  mLast = into;
  mSize = bytes;
}

void MemoryAtomList::extract_right(const iterator& at, MemoryAtom* into)
{
  MemoryAtom* a = at.mAtom;
  SharedRef<MemoryAtom> keep(into);
  const std::uint32_t offset = std::min(at.mOffset, a->mLength);
  into->mBlock = a->mBlock;
  into->mData = a->mData + offset;
  into->mLength = a->mLength - offset;
  into->mPrevious = nullptr;
  into->mNext = a->mNext;
  if (into->mNext) into->mNext->mPrevious = into;
  std::uint32_t bytes = 0;
  for (const MemoryAtom* p = into; p; p = p->mNext.get()) bytes += p->mLength;
  if (mLast == a) mLast = into;
  mFirst = std::move(keep);
  mSize = bytes;
}

// ---- removing ----

unsigned MemoryAtomList::pop_front(MemoryAtomList& out, unsigned n)
{
  n = std::min(n, mSize);
  if (n == 0) return 0;
  if (&out == this) {
    MemoryAtomList front;
    pop_front(front, n);
    push_back(front);
    return n;
  }
  if (!out.roomFor(n)) return 0;
  iterator at = positionFromFront(n);
  MemoryAtom* left = at.mAtom;
  rip(at);
  SharedRef<MemoryAtom> rest = std::move(left->mNext);
  rest->mPrevious = nullptr;
  MemoryAtom* restLast = mLast;
  out.linkChain(std::move(mFirst), left, n);
  mFirst = std::move(rest);
  mLast = restLast;
  mSize -= n;
  return n;
}

unsigned MemoryAtomList::pop_back(MemoryAtomList& out, unsigned n)
{
  n = std::min(n, mSize);
  if (n == 0 || &out == this) return n;
  if (!out.roomFor(n)) return 0;
  iterator at = positionFromBack(n);
  MemoryAtom* left = at.mAtom;
  rip(at);
  SharedRef<MemoryAtom> tail = std::move(left->mNext);
  MemoryAtom* tailLast = mLast;
  mLast = left;
  mSize -= n;
  out.linkChain(std::move(tail), tailLast, n);
  return n;
}

unsigned MemoryAtomList::pop_front(unsigned n)
{
  n = std::min(n, mSize);
  if (n == 0) return 0;
  const iterator at = positionFromFront(n);
  MemoryAtom* a = at.mAtom;
  a->mData += at.mOffset;
  a->mLength -= at.mOffset;
  if (a != mFirst.get()) {
    SharedRef<MemoryAtom> keep(a);
    a->mPrevious->mNext.reset();
    a->mPrevious = nullptr;
    mFirst = std::move(keep);
  }
  mSize -= n;
  return n;
}

unsigned MemoryAtomList::pop_back(unsigned n)
{
  n = std::min(n, mSize);
  if (n == 0) return 0;
  const iterator at = positionFromBack(n);
  MemoryAtom* a = at.mAtom;
  a->mLength = at.mOffset;
  a->mNext.reset();
  mLast = a;
  mSize -= n;
  return n;
}

unsigned MemoryAtomList::pop_front(void* out, unsigned n)
{
  n = std::min(n, mSize);
  if (n == 0) return 0;
  if (mFirst->mLength >= n) {
    std::memcpy(out, mFirst->mData, n);
    mFirst->mData += n;
    mFirst->mLength -= n;
    mSize -= n;
    return n;
  }
  copy_front(out, n);
  return pop_front(n);
}

unsigned MemoryAtomList::pop_back(void* out, unsigned n)
{
  n = copy_back(out, n);
  return pop_back(n);
}

unsigned MemoryAtomList::read(std::string& s, unsigned n)
{
  s.clear();
  return append(s, n);
}

unsigned MemoryAtomList::append(std::string& s, unsigned n)
{
  n = std::min(n, mSize);
  char piece[kStringPiece];
  for (unsigned left = n; left > 0;) {
    const unsigned k = pop_front(piece, std::min(left, kStringPiece));
    s.append(piece, k);
    left -= k;
  }
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return n;
}

hx::ErrorID MemoryAtomList::operator>>(std::string& s)
{
  unsigned char length[4];
  if (copy_front(length, 4) < 4) return hx::sl_DataContentError;
  const std::uint32_t n = length[0] | (length[1] << 8) | (length[2] << 16) | (static_cast<std::uint32_t>(length[3]) << 24);
  // The length comes from whoever wrote the buffer: check it against what
  // is really there before giving the string any room.
  if (n > mSize - 4) return hx::sl_DataContentError;
  pop_front(4);
  s.resize(n);
  pop_front(s.data(), n);
  return hx::NoError;
}

// ---- reading without removing ----

unsigned MemoryAtomList::peek_front(MemoryAtomList& out, unsigned n) const
{
  n = std::min(n, mSize);
  if (n == 0) return 0;
  if (&out == this) {
    MemoryAtomList view;
    peek_front(view, n);
    out.push_back(view);
    return n;
  }
  if (!out.roomFor(n)) return 0;
  unsigned left = n;
  for (const MemoryAtom* a = mFirst.get(); a && left > 0; a = a->mNext.get()) {
    if (a->mLength == 0) continue;
    const unsigned k = std::min(left, a->mLength);
    out.linkAfterLast(SharedRef<MemoryAtom>(new MemoryAtom(a->mBlock.get(), a->mData, k)));
    left -= k;
  }
  out.mSize += n;
  return n;
}

void MemoryAtomList::peek(MemoryAtomList& out) const { peek_front(out, mSize); }

void MemoryAtomList::peek(std::string& s) const
{
  for (const MemoryAtom* a = mFirst.get(); a; a = a->mNext.get())
    if (a->mLength) s.append(reinterpret_cast<const char*>(a->mData), a->mLength);
}

void MemoryAtomList::copy(void* out) const { copy_front(out, mSize); }

void MemoryAtomList::copy(MemoryAtomList& out) const
{
  if (&out == this) {
    const MemoryAtomList view(*this);
    view.copy(out);
    return;
  }
  for (const MemoryAtom* a = mFirst.get(); a; a = a->mNext.get())
    if (a->mLength) out.push_back(a->mData, a->mLength);
}

unsigned MemoryAtomList::copy(MemoryAtomList& out, const iterator& from, const iterator& to) const
{
  if (&out == this) {
    MemoryAtomList bytes;
    const unsigned n = copy(bytes, from, to);
    out.push_back(bytes);
    return n;
  }
  unsigned done = 0;
  std::uint32_t offset = from.mOffset;
  for (const MemoryAtom* a = from.mAtom; a; a = a->mNext.get(), offset = 0) {
    const bool lastOne = a == to.mAtom;
    const std::uint32_t end = lastOne ? std::min(to.mOffset, a->mLength) : a->mLength;
    if (end > offset) {
      out.push_back(a->mData + offset, end - offset);
      done += end - offset;
    }
    if (lastOne) break;
  }
  return done;
}

unsigned MemoryAtomList::copy_front(void* out, unsigned n) const
{
  n = std::min(n, mSize);
  auto* dst = static_cast<unsigned char*>(out);
  unsigned done = 0;
  for (const MemoryAtom* a = mFirst.get(); a && done < n; a = a->mNext.get()) {
    const unsigned k = std::min(n - done, a->mLength);
    if (k) std::memcpy(dst + done, a->mData, k);
    done += k;
  }
  return n;
}

unsigned MemoryAtomList::copy_back(void* out, unsigned n) const
{
  n = std::min(n, mSize);
  if (n == 0) return 0;
  const iterator at = positionFromBack(n);
  auto* dst = static_cast<unsigned char*>(out);
  unsigned done = 0;
  std::uint32_t offset = at.mOffset;
  for (const MemoryAtom* a = at.mAtom; a && done < n; a = a->mNext.get(), offset = 0) {
    const unsigned k = std::min(n - done, a->mLength - offset);
    if (k) std::memcpy(dst + done, a->mData + offset, k);
    done += k;
  }
  return n;
}

std::pair<int, unsigned> MemoryAtomList::get_data_segments(std::vector<iovec>& v, int max) const
{
  v.clear();
  if (max > 0) v.reserve(static_cast<std::size_t>(max));
  unsigned bytes = 0;
  for (const MemoryAtom* a = mFirst.get(); a && (max < 0 || static_cast<int>(v.size()) < max); a = a->mNext.get()) {
    if (a->mLength == 0) continue;
    v.push_back(iovec{a->mData, a->mLength});
    bytes += a->mLength;
  }
  return {static_cast<int>(v.size()), bytes};
}

namespace {

// Walks the non-empty bytes of a chain from a position, a run at a time.
struct Cursor {
  const MemoryAtom* atom;
  std::uint32_t offset;

  // Skips to a slice with bytes left; false at the chain's end.
  bool settle()
  {
    while (atom && offset >= atom->mLength) {
      atom = atom->mNext.get();
      offset = 0;
    }
    return atom != nullptr;
  }
  const unsigned char* data() const { return atom->mData + offset; }
  std::uint32_t run() const { return atom->mLength - offset; }
};

int sign(unsigned char a, unsigned char b) { return a < b ? -1 : 1; }

// Index of the first differing byte of two runs known to differ.
unsigned firstDifference(const unsigned char* a, const unsigned char* b, unsigned n)
{
  unsigned i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

int MemoryAtomList::compare(const MemoryAtomList& a, const MemoryAtomList& b, unsigned* at)
{
  Cursor ca{a.mFirst.get(), 0};
  Cursor cb{b.mFirst.get(), 0};
  unsigned index = 0;
  while (true) {
    const bool moreA = ca.settle();
    const bool moreB = cb.settle();
    if (!moreA || !moreB) {
      if (moreA == moreB) return 0;
      if (at) *at = index;
      return moreA ? -1 : 1;
    }
    const unsigned k = std::min(ca.run(), cb.run());
    if (std::memcmp(ca.data(), cb.data(), k) != 0) {
      const unsigned i = firstDifference(ca.data(), cb.data(), k);
      if (at) *at = index + i;
      return sign(ca.data()[i], cb.data()[i]);
    }
    ca.offset += k;
    cb.offset += k;
    index += k;
  }
}

int MemoryAtomList::compare(const iterator& it, const void* data, unsigned n, unsigned* at)
{
  if (n == 0) return it.mAtom ? 0 : -1;
  const auto* bytes = static_cast<const unsigned char*>(data);
  Cursor c{it.mAtom, it.mOffset};
  unsigned done = 0;
  while (done < n) {
    if (!c.settle()) {
      if (at) *at = done;
      return 1;
    }
    const unsigned k = std::min(c.run(), n - done);
    if (std::memcmp(c.data(), bytes + done, k) != 0) {
      const unsigned i = firstDifference(c.data(), bytes + done, k);
      if (at) *at = done + i;
      return sign(c.data()[i], bytes[done + i]);
    }
    c.offset += k;
    done += k;
  }
  return 0;
}

unsigned MemoryAtomList::find_first_of(const iterator& from, const iterator& to, const std::string& s)
{
  if (s.empty()) return 0;
  const auto first = static_cast<unsigned char>(s[0]);
  unsigned counted = 0;
  std::uint32_t offset = from.mOffset;
  for (MemoryAtom* a = from.mAtom; a; a = a->mNext.get(), offset = 0) {
    const bool lastOne = a == to.mAtom;
    const std::uint32_t end = lastOne ? std::min(to.mOffset, a->mLength) : a->mLength;
    for (std::uint32_t p = offset; p < end;) {
      const void* hit = std::memchr(a->mData + p, first, end - p);
      if (!hit) break;
      const auto q = static_cast<std::uint32_t>(static_cast<const unsigned char*>(hit) - a->mData);
      if (compare(iterator(a, q + 1), s.data() + 1, static_cast<unsigned>(s.size() - 1)) == 0)
        return counted + (q - offset);
      p = q + 1;
    }
    if (lastOne) break;
    counted += end > offset ? end - offset : 0;
  }
  return 0xFFFFFFFFu;
}

// ---- integrity ----

bool MemoryAtomList::check_integrity() const
{
  static std::atomic<unsigned> checks{0};
  if (++checks % kIntegrityEvery != 0) return true;
  return verify();
}

bool MemoryAtomList::check_integrity_now() const { return verify(); }

bool MemoryAtomList::verify() const
{
  if (!mFirst || !mLast || mFirst->mPrevious || mLast->mNext) return false;
  std::unordered_set<const MemoryAtom*> seen;
  std::uint64_t sum = 0;
  const MemoryAtom* a = mFirst.get();
  for (; a; a = a->mNext.get()) {
    if (!seen.insert(a).second) {
      HX_LOG(LogError) << "memory atoms are linked in a circle... ";
      return false;
    }
    if ((a->mNext && a->mNext->mPrevious != a) || (a->mPrevious && a->mPrevious->mNext.get() != a) ||
        (!a->mNext && a != mLast)) {
      HX_LOG(LogError) << "memory atoms are linked wrong... ";
      return false;
    }
    sum += a->mLength;
  }
  if (sum != mSize) {
    HX_LOG(LogError) << "wrong size, " << sum << " instead " << mSize;
    return false;
  }
  return true;
}

// ---- text dumps ----

namespace {

void dump(std::ostream& os, const MemoryAtomList& list, const void* address, unsigned limit)
{
  os << "dump MemoryAtomList at 0x" << std::hex << reinterpret_cast<std::uintptr_t>(address) << std::dec << '\n'
     << "overall size: " << list.size() << '\n';
  unsigned offset = 0;
  unsigned shown = 0;
  for (const MemoryAtom* a = list.first(); a; a = a->mNext.get()) {
    if (a->mLength == 0) continue;
    os << *a << ", raddr: " << offset << " ->\n";
    const unsigned n = std::min({a->mLength, 256u, limit - shown});
    std::dumpMemory(os, a->mData, n, 16);
    shown += n;
    offset += a->mLength;
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const MemoryAtomList& list)
{
  const MemoryAtomList view(list);
  dump(os, view, &list, list.size());
  return os;
}

std::ostream& operator<<(std::ostream& os, const std::pair<const MemoryAtomList, unsigned>& list)
{
  dump(os, list.first, &list.first, list.second);
  return os;
}

}  // namespace hx::mem
