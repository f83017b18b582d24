#pragma once
// Single values of the Action Message Format (AMF0 and AMF3) written into or
// read out of byte memory and hx::mem::MemoryAtomList byte lists: the
// recording's packets and records are framed with them. The codec keeps no
// reference tables: every string, byte array and date is written inline, and
// a reference found while reading is taken as an inline length.
//
// Writers on raw memory move the cursor past what they wrote and do not
// check the room behind it: the caller provides enough (9 bytes for a
// number, 10 for a date, 5 for a marker and a length word, plus the data).
// They encode U29 values, integers and length words up to 0x1FFFFFFF only
// (higher bits are dropped); WriteFixAMF3ArrayLen takes lengths below
// 0x100000 and WriteAMF0String strings of at most 65535 bytes.
//
// Readers are bounded: the raw forms take the end of the readable memory,
// the list forms the list's size. A value that is cut short, or whose
// marker is not the expected one, is refused (false, or no value): nothing
// is read past the end, the cursor does not move, nothing is taken off the
// list and the destination is unchanged. Free functions without state; any
// thread.
#include <cstdint>
#include <optional>
#include <string>

namespace hx::mem {
class MemoryAtomList;
}

namespace flash {

// AMF3 markers.
inline constexpr std::uint8_t cAMF3Null = 0x01;
inline constexpr std::uint8_t cAMF3Integer = 0x04;
inline constexpr std::uint8_t cAMF3Double = 0x05;
inline constexpr std::uint8_t cAMF3String = 0x06;
inline constexpr std::uint8_t cAMF3Date = 0x08;
inline constexpr std::uint8_t cAMF3Xml = 0x0B;
inline constexpr std::uint8_t cAMF3ByteArray = 0x0C;
// AMF0 markers.
inline constexpr std::uint8_t cAMF0Number = 0x00;
inline constexpr std::uint8_t cAMF0String = 0x02;
inline constexpr std::uint8_t cAMF0LongString = 0x0C;

// The largest U29 value.
inline constexpr std::uint32_t cAMF3MaxU29 = 0x1FFFFFFF;
// Bytes of an AMF3 date value: marker, U29 0x01, eight bytes of a double.
inline constexpr unsigned cAMF3DateSize = 10;

// ---- writers on raw memory
void WriteAMF3_UI29_Body(unsigned char*& cursor, std::uint32_t v);
void WriteAMF3Integer(unsigned char*& cursor, int v);
void WriteAMF3String(unsigned char*& cursor, const std::string& s);
// length × 2 + 1 (inline) or length × 2 (reference), as a U29.
void WriteAMF3ArrayLen(unsigned char*& cursor, std::uint32_t length, bool reference);
// The same length word always in three bytes, so that it can be written
// before the length is final.
void WriteFixAMF3ArrayLen(unsigned char*& cursor, std::uint32_t length, bool reference);
void WriteAMF3Number_Body(unsigned char*& cursor, double x);
void WriteAMF3Number(unsigned char*& cursor, double x);
void WriteAMF3Date(unsigned char*& cursor, std::int64_t ms);
// The same 10 bytes appended to a list.
void WriteAMF3Date(hx::mem::MemoryAtomList& list, std::int64_t ms);
// All bytes of the list (taken off it), the first n of them, or n bytes.
void WriteAMFData(unsigned char*& cursor, hx::mem::MemoryAtomList& list);
void WriteAMFData(unsigned char*& cursor, hx::mem::MemoryAtomList& list, unsigned n);
void WriteAMFData(unsigned char*& cursor, const void* bytes, unsigned n);
void WriteAMF0String(unsigned char*& cursor, const std::string& s);
void WriteAMF0Number(unsigned char*& cursor, double x);

// ---- readers on raw memory: [cursor, end) is readable
bool ReadAMF3_UI29_Body(const unsigned char*& cursor, const unsigned char* end, std::uint32_t& value);
bool ReadAMF3ArrayLen(const unsigned char*& cursor, const unsigned char* end, std::uint32_t& length,
                      bool& reference);
// Marker 0x04 and a U29, read back unsigned.
bool ReadAMF3Integer(const unsigned char*& cursor, const unsigned char* end, std::uint32_t& value);
// Marker 0x06 (a string) or 0x0B (an XML text), length word and bytes.
bool ReadAMF3String(const unsigned char*& cursor, const unsigned char* end, std::string& s);
// The same, the bytes appended to the list.
bool ReadAMF3String(hx::mem::MemoryAtomList& list, const unsigned char*& cursor, const unsigned char* end);
// Marker 0x0C, length word and bytes appended to the list.
bool ReadAMF3ByteArray(hx::mem::MemoryAtomList& list, const unsigned char*& cursor, const unsigned char* end);
bool ReadAMF3Number_Body(const unsigned char*& cursor, const unsigned char* end, double& x);
bool ReadAMF3Number(const unsigned char*& cursor, const unsigned char* end, double& x);
// Milliseconds truncated toward zero; a date that is not a number or lies
// outside the 64-bit range is refused.
bool ReadAMF3Date(const unsigned char*& cursor, const unsigned char* end, std::int64_t& ms);
bool ReadAMF0Number(const unsigned char*& cursor, const unsigned char* end, double& x);
bool ReadAMF0String(const unsigned char*& cursor, const unsigned char* end, std::string& s);
bool ReadAMF0LongString(const unsigned char*& cursor, const unsigned char* end, std::string& s);

// ---- readers on a byte list (values taken off its front)
// The first byte, left on the list; no value for an empty list.
std::optional<std::uint8_t> GetAMF3Type(const hx::mem::MemoryAtomList& list);
// The first byte, taken off; no value for an empty list.
std::optional<std::uint8_t> ReadAMF3Type(hx::mem::MemoryAtomList& list);
bool ReadAMF3ArrayLen(hx::mem::MemoryAtomList& list, std::uint32_t& length, bool& reference);
bool ReadAMF3Number(hx::mem::MemoryAtomList& list, double& x);
bool ReadAMF3Date(hx::mem::MemoryAtomList& list, std::int64_t& ms);
// Marker (0x06 or 0x0B) and length word; the bytes move to the end of target.
bool ReadAMF3String(hx::mem::MemoryAtomList& target, hx::mem::MemoryAtomList& list);
// Marker 0x0C and length word; the bytes move to the end of target.
bool ReadAMF3ByteArray(hx::mem::MemoryAtomList& target, hx::mem::MemoryAtomList& list);

}  // namespace flash
