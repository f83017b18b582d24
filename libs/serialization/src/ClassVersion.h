#pragma once
// sl::ClassVersion: identifies a reflected class by the CRC-16 of its name
// and carries two four-part versions: its own and the oldest version of the
// same class it works with. Records compare for compatibility, travel as 18
// bytes (class id, version, compatible version; 16-bit values in host byte
// order) and stack in sl::ClassVersionList, compared layer by layer.
//
// A plain value; no locking. Version texts are parsed as a word followed by
// up to four numbers separated by "." ("Revision: 1.29 $" gives 1.29.0.0);
// parsing never fails: what is missing is 0, and each number keeps its low
// 16 bits.
#include "ErrorID.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace hx::mem {
class MemoryAtomList;
}

namespace sl {

class ClassVersion {
public:
  enum Type : int {};
  using Parts = std::array<unsigned short, 4>;

  // Type 0 and nothing else set.
  ClassVersion() = default;
  ClassVersion(Type type, const char* className, const char* versionText, const char* compatibleText);
  void Init(Type type, const char* className, const char* versionText, const char* compatibleText);

  static unsigned int SizeOf() { return 18; }

  // 0 when both accept each other; sl_ProtocollVersionMismatch for another
  // class, sl_ProtocollVersionToNew when the other is older than this one
  // accepts, sl_ProtocollVersionToOld when this one is older than the other
  // accepts.
  hx::ErrorID equals(const ClassVersion& other) const;

  // The parts joined by ".": all four when the fourth is not 0, else three
  // when the third is not 0, else two.
  std::string GetVersion() const;
  std::string GetCompatibleVersion() const;

  // Appends the 18 bytes.
  void serialize(hx::mem::MemoryAtomList& out) const;
  // Takes 18 bytes from the front; false, taking nothing and changing
  // nothing, when the list holds fewer.
  bool deserialize(hx::mem::MemoryAtomList& in);

  // The version parts of a text, most significant first.
  static Parts parseVersion(const char* text);

  unsigned short mClassId = 0;
  Parts mVersion{};
  Parts mCompatibleVersion{};
  Type mType = Type(0);
};

// "class_id: 0x<hex>," then indented " version: a.b.c.d" and
// " compatible to: a.b.c.d" lines (no line end after the last).
std::ostream& operator<<(std::ostream& os, const ClassVersion& version);

class ClassVersionList : public std::vector<ClassVersion> {
public:
  // The first layer whose class id is the CRC-16 of the name, or end().
  const_iterator Find(const std::string& className) const;
  // Lists of different length are sl_ProtocollVersionMismatch (and logged);
  // otherwise the first non-zero result of the layers, or 0.
  hx::ErrorID equals(const ClassVersionList& other) const;
};

std::ostream& operator<<(std::ostream& os, const ClassVersionList& list);

}  // namespace sl
