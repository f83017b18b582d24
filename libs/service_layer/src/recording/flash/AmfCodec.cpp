#include "recording/flash/AmfCodec.h"

#include "mem/MemoryAtomList.h"

#include <cmath>
#include <cstring>

namespace flash {
namespace {

// A length word with the low (inline) bit as the writers put it.
std::uint32_t lengthWord(std::uint32_t length, bool reference)
{
  return ((length << 1) | (reference ? 0u : 1u)) & cAMF3MaxU29;
}

void putByte(unsigned char*& cursor, unsigned value) { *cursor++ = static_cast<unsigned char>(value); }

void putBytes(unsigned char*& cursor, const void* bytes, unsigned n)
{
  if (n == 0) return;
  std::memcpy(cursor, bytes, n);
  cursor += n;
}

bool takeMarker(const unsigned char*& cursor, const unsigned char* end, std::uint8_t wanted)
{
  if (cursor >= end || *cursor != wanted) return false;
  ++cursor;
  return true;
}

// The marker and length word of a string or byte array value, with the
// check that the announced bytes follow.
bool readInlineHeader(const unsigned char*& cursor, const unsigned char* end, bool (*markerOk)(std::uint8_t),
                      std::uint32_t& length)
{
  const unsigned char* at = cursor;
  if (at >= end || !markerOk(*at)) return false;
  ++at;
  bool reference = false;
  if (!ReadAMF3ArrayLen(at, end, length, reference)) return false;
  if (static_cast<std::size_t>(end - at) < length) return false;
  cursor = at;
  return true;
}

bool isStringMarker(std::uint8_t marker) { return marker == cAMF3String || marker == cAMF3Xml; }
bool isByteArrayMarker(std::uint8_t marker) { return marker == cAMF3ByteArray; }

bool readBigEndianDouble(const unsigned char*& cursor, const unsigned char* end, double& x)
{
  if (end - cursor < 8) return false;
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | cursor[i];
  std::memcpy(&x, &bits, sizeof x);
  cursor += 8;
  return true;
}

// Copies the front of the list (up to `room` bytes) so that a raw reader can
// decode it, then takes off exactly what the reader used.
template <class Read>
bool readFromFront(hx::mem::MemoryAtomList& list, unsigned room, Read read)
{
  unsigned char buffer[20];
  const unsigned have = list.copy_front(buffer, room < sizeof buffer ? room : sizeof buffer);
  const unsigned char* cursor = buffer;
  if (!read(cursor, static_cast<const unsigned char*>(buffer) + have)) return false;
  list.pop_front(static_cast<unsigned>(cursor - buffer));
  return true;
}

bool readListInline(hx::mem::MemoryAtomList& target, hx::mem::MemoryAtomList& list, bool (*markerOk)(std::uint8_t))
{
  unsigned char buffer[5];
  const unsigned have = list.copy_front(buffer, sizeof buffer);
  if (have == 0 || !markerOk(buffer[0])) return false;
  const unsigned char* cursor = buffer + 1;
  std::uint32_t length = 0;
  bool reference = false;
  if (!ReadAMF3ArrayLen(cursor, buffer + have, length, reference)) return false;
  const unsigned header = static_cast<unsigned>(cursor - buffer);
  if (list.size() - header < length) return false;
  list.pop_front(header);
  list.pop_front(target, length);
  return true;
}

}  // namespace

void WriteAMF3_UI29_Body(unsigned char*& cursor, std::uint32_t v)
{
  v &= cAMF3MaxU29;
  if (v <= 0x7F) {
    putByte(cursor, v);
  } else if (v <= 0x3FFF) {
    putByte(cursor, (v >> 7) | 0x80);
    putByte(cursor, v & 0x7F);
  } else if (v <= 0x1FFFFF) {
    putByte(cursor, (v >> 14) | 0x80);
    putByte(cursor, ((v >> 7) & 0x7F) | 0x80);
    putByte(cursor, v & 0x7F);
  } else {
    putByte(cursor, (v >> 22) | 0x80);
    putByte(cursor, ((v >> 15) & 0x7F) | 0x80);
    putByte(cursor, ((v >> 8) & 0x7F) | 0x80);
    putByte(cursor, v & 0xFF);
  }
}

void WriteAMF3Integer(unsigned char*& cursor, int v)
{
  putByte(cursor, cAMF3Integer);
  WriteAMF3_UI29_Body(cursor, static_cast<std::uint32_t>(v));
}

void WriteAMF3String(unsigned char*& cursor, const std::string& s)
{
  putByte(cursor, cAMF3String);
  WriteAMF3ArrayLen(cursor, static_cast<std::uint32_t>(s.size()), false);
  putBytes(cursor, s.data(), static_cast<unsigned>(s.size()));
}

void WriteAMF3ArrayLen(unsigned char*& cursor, std::uint32_t length, bool reference)
{
  WriteAMF3_UI29_Body(cursor, lengthWord(length, reference));
}

void WriteFixAMF3ArrayLen(unsigned char*& cursor, std::uint32_t length, bool reference)
{
  putByte(cursor, ((length >> 13) & 0x7F) | 0x80);
  putByte(cursor, ((length >> 6) & 0x7F) | 0x80);
  putByte(cursor, (((length << 1) & 0x7E) | (reference ? 1u : 0u)) ^ 1u);
}

void WriteAMF3Number_Body(unsigned char*& cursor, double x)
{
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  for (int shift = 56; shift >= 0; shift -= 8) putByte(cursor, static_cast<unsigned>(bits >> shift) & 0xFF);
}

void WriteAMF3Number(unsigned char*& cursor, double x)
{
  putByte(cursor, cAMF3Double);
  WriteAMF3Number_Body(cursor, x);
}

void WriteAMF3Date(unsigned char*& cursor, std::int64_t ms)
{
  putByte(cursor, cAMF3Date);
  putByte(cursor, 0x01);
  WriteAMF3Number_Body(cursor, static_cast<double>(ms));
}

void WriteAMF3Date(hx::mem::MemoryAtomList& list, std::int64_t ms)
{
  unsigned char bytes[cAMF3DateSize];
  unsigned char* cursor = bytes;
  WriteAMF3Date(cursor, ms);
  list.push_back(bytes, cAMF3DateSize);
}

void WriteAMFData(unsigned char*& cursor, hx::mem::MemoryAtomList& list)
{
  cursor += list.pop_front(cursor, list.size());
}

void WriteAMFData(unsigned char*& cursor, hx::mem::MemoryAtomList& list, unsigned n)
{
  cursor += list.pop_front(cursor, n);
}

void WriteAMFData(unsigned char*& cursor, const void* bytes, unsigned n) { putBytes(cursor, bytes, n); }

void WriteAMF0String(unsigned char*& cursor, const std::string& s)
{
  const unsigned n = s.size() > 0xFFFF ? 0xFFFF : static_cast<unsigned>(s.size());
  putByte(cursor, cAMF0String);
  putByte(cursor, n >> 8);
  putByte(cursor, n & 0xFF);
  putBytes(cursor, s.data(), n);
}

void WriteAMF0Number(unsigned char*& cursor, double x)
{
  putByte(cursor, cAMF0Number);
  WriteAMF3Number_Body(cursor, x);
}

bool ReadAMF3_UI29_Body(const unsigned char*& cursor, const unsigned char* end, std::uint32_t& value)
{
  const unsigned char* at = cursor;
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= end) return false;
    const unsigned char byte = *at++;
    if (i == 3) {
      v = (v << 8) | byte;
      break;
    }
    v = (v << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) break;
  }
  value = v;
  cursor = at;
  return true;
}

bool ReadAMF3ArrayLen(const unsigned char*& cursor, const unsigned char* end, std::uint32_t& length, bool& reference)
{
  std::uint32_t word = 0;
  if (!ReadAMF3_UI29_Body(cursor, end, word)) return false;
  length = word >> 1;
  reference = (word & 1) == 0;
  return true;
}

bool ReadAMF3Integer(const unsigned char*& cursor, const unsigned char* end, std::uint32_t& value)
{
  const unsigned char* at = cursor;
  if (!takeMarker(at, end, cAMF3Integer) || !ReadAMF3_UI29_Body(at, end, value)) return false;
  cursor = at;
  return true;
}

bool ReadAMF3String(const unsigned char*& cursor, const unsigned char* end, std::string& s)
{
  std::uint32_t length = 0;
  if (!readInlineHeader(cursor, end, &isStringMarker, length)) return false;
  s.assign(reinterpret_cast<const char*>(cursor), length);
  cursor += length;
  return true;
}

bool ReadAMF3String(hx::mem::MemoryAtomList& list, const unsigned char*& cursor, const unsigned char* end)
{
  std::uint32_t length = 0;
  if (!readInlineHeader(cursor, end, &isStringMarker, length)) return false;
  list.push_back(cursor, length);
  cursor += length;
  return true;
}

bool ReadAMF3ByteArray(hx::mem::MemoryAtomList& list, const unsigned char*& cursor, const unsigned char* end)
{
  std::uint32_t length = 0;
  if (!readInlineHeader(cursor, end, &isByteArrayMarker, length)) return false;
  list.push_back(cursor, length);
  cursor += length;
  return true;
}

bool ReadAMF3Number_Body(const unsigned char*& cursor, const unsigned char* end, double& x)
{
  return readBigEndianDouble(cursor, end, x);
}

bool ReadAMF3Number(const unsigned char*& cursor, const unsigned char* end, double& x)
{
  const unsigned char* at = cursor;
  if (!takeMarker(at, end, cAMF3Double) || !readBigEndianDouble(at, end, x)) return false;
  cursor = at;
  return true;
}

bool ReadAMF3Date(const unsigned char*& cursor, const unsigned char* end, std::int64_t& ms)
{
  const unsigned char* at = cursor;
  std::uint32_t flags = 0;
  double x = 0;
  if (!takeMarker(at, end, cAMF3Date) || !ReadAMF3_UI29_Body(at, end, flags) || !readBigEndianDouble(at, end, x))
    return false;
  // Outside this range the conversion to a 64-bit integer is undefined.
  if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return false;
  ms = static_cast<std::int64_t>(x);
  cursor = at;
  return true;
}

bool ReadAMF0Number(const unsigned char*& cursor, const unsigned char* end, double& x)
{
  const unsigned char* at = cursor;
  if (!takeMarker(at, end, cAMF0Number) || !readBigEndianDouble(at, end, x)) return false;
  cursor = at;
  return true;
}

bool ReadAMF0String(const unsigned char*& cursor, const unsigned char* end, std::string& s)
{
  const unsigned char* at = cursor;
  if (!takeMarker(at, end, cAMF0String) || end - at < 2) return false;
  const std::size_t length = (std::size_t{at[0]} << 8) | at[1];
  at += 2;
  if (static_cast<std::size_t>(end - at) < length) return false;
  s.assign(reinterpret_cast<const char*>(at), length);
  cursor = at + length;
  return true;
}

bool ReadAMF0LongString(const unsigned char*& cursor, const unsigned char* end, std::string& s)
{
  const unsigned char* at = cursor;
  if (!takeMarker(at, end, cAMF0LongString) || end - at < 4) return false;
  const std::size_t length = (std::size_t{at[0]} << 24) | (std::size_t{at[1]} << 16) | (std::size_t{at[2]} << 8) | at[3];
  at += 4;
  if (static_cast<std::size_t>(end - at) < length) return false;
  s.assign(reinterpret_cast<const char*>(at), length);
  cursor = at + length;
  return true;
}

std::optional<std::uint8_t> GetAMF3Type(const hx::mem::MemoryAtomList& list)
{
  unsigned char byte = 0;
  if (list.copy_front(&byte, 1) != 1) return std::nullopt;
  return byte;
}

std::optional<std::uint8_t> ReadAMF3Type(hx::mem::MemoryAtomList& list)
{
  unsigned char byte = 0;
  if (list.pop_front(&byte, 1) != 1) return std::nullopt;
  return byte;
}

bool ReadAMF3ArrayLen(hx::mem::MemoryAtomList& list, std::uint32_t& length, bool& reference)
{
  std::uint32_t readLength = 0;
  bool readReference = false;
  if (!readFromFront(list, 5, [&](const unsigned char*& c, const unsigned char* e) {
        return ReadAMF3ArrayLen(c, e, readLength, readReference);
      }))
    return false;
  length = readLength;
  reference = readReference;
  return true;
}

bool ReadAMF3Number(hx::mem::MemoryAtomList& list, double& x)
{
  double read = 0;
  if (!readFromFront(list, 9, [&](const unsigned char*& c, const unsigned char* e) { return ReadAMF3Number(c, e, read); }))
    return false;
  x = read;
  return true;
}

bool ReadAMF3Date(hx::mem::MemoryAtomList& list, std::int64_t& ms)
{
  std::int64_t read = 0;
  if (!readFromFront(list, 20, [&](const unsigned char*& c, const unsigned char* e) { return ReadAMF3Date(c, e, read); }))
    return false;
  ms = read;
  return true;
}

bool ReadAMF3String(hx::mem::MemoryAtomList& target, hx::mem::MemoryAtomList& list)
{
  return readListInline(target, list, &isStringMarker);
}

bool ReadAMF3ByteArray(hx::mem::MemoryAtomList& target, hx::mem::MemoryAtomList& list)
{
  return readListInline(target, list, &isByteArrayMarker);
}

}  // namespace flash
