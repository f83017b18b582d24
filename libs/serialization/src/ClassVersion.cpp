#include "ClassVersion.h"

#include "Crc16.h"
#include "log/FullLog.h"
#include "log/LogManipulators.h"
#include "mem/MemoryAtomList.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <ostream>

namespace sl {

namespace {

unsigned short classId(const char* name)
{
  hx::Crc16 crc;
  if (name != nullptr) crc.crc16_update(name, std::strlen(name));
  return crc.value();
}

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One unsigned number as scanf's "%u" reads it: blanks skipped, an optional
// sign, decimal digits (saturating as strtoul does). False when there is no
// digit.
bool readNumber(const char*& p, unsigned long& value)
{
  const char* q = p;
  while (isSpace(*q)) ++q;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (!isDigit(*q)) return false;
  unsigned long number = 0;
  bool overflow = false;
  for (; isDigit(*q); ++q) {
    const unsigned digit = static_cast<unsigned>(*q - '0');
    if (number > (ULONG_MAX - digit) / 10) overflow = true;
    if (!overflow) number = number * 10 + digit;
  }
  value = overflow ? ULONG_MAX : (negative ? 0UL - number : number);
  p = q;
  return true;
}

std::string joined(const ClassVersion::Parts& parts, std::size_t count)
{
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += '.';
    text += std::to_string(parts[i]);
  }
  return text;
}

std::string shortForm(const ClassVersion::Parts& parts)
{
  if (parts[3] != 0) return joined(parts, 4);
  if (parts[2] != 0) return joined(parts, 3);
  return joined(parts, 2);
}

// Parts compared from the most significant: <0, 0 or >0.
int compare(const ClassVersion::Parts& a, const ClassVersion::Parts& b)
{
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace

ClassVersion::ClassVersion(Type type, const char* className, const char* versionText, const char* compatibleText)
{
  Init(type, className, versionText, compatibleText);
}

void ClassVersion::Init(Type type, const char* className, const char* versionText, const char* compatibleText)
{
  mClassId = classId(className);
  mVersion = parseVersion(versionText);
  mCompatibleVersion = parseVersion(compatibleText);
  mType = type;
}

ClassVersion::Parts ClassVersion::parseVersion(const char* text)
{
  Parts parts{};
  if (text == nullptr) return parts;
  // The leading word is skipped whatever its length; no copy is made of it.
  const char* p = text;
  while (isSpace(*p)) ++p;
  if (*p == '\0') return parts;
  while (*p != '\0' && !isSpace(*p)) ++p;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      if (*p != '.') break;
      ++p;
    }
    unsigned long number = 0;
    if (!readNumber(p, number)) break;
    parts[i] = static_cast<unsigned short>(number & 0xFFFF);
  }
  return parts;
}

hx::ErrorID ClassVersion::equals(const ClassVersion& other) const
{
  if (mClassId != other.mClassId) return hx::sl_ProtocollVersionMismatch;
  if (compare(mCompatibleVersion, other.mVersion) > 0) return hx::sl_ProtocollVersionToNew;
  if (compare(mVersion, other.mCompatibleVersion) < 0) return hx::sl_ProtocollVersionToOld;
  return hx::NoError;
}

std::string ClassVersion::GetVersion() const { return shortForm(mVersion); }
std::string ClassVersion::GetCompatibleVersion() const { return shortForm(mCompatibleVersion); }

void ClassVersion::serialize(hx::mem::MemoryAtomList& out) const
{
  unsigned char bytes[18];
  std::memcpy(bytes, &mClassId, 2);
  for (std::size_t i = 0; i < 4; ++i) {
    std::memcpy(bytes + 2 + 2 * i, &mVersion[i], 2);
    std::memcpy(bytes + 10 + 2 * i, &mCompatibleVersion[i], 2);
  }
  out.push_back(bytes, sizeof bytes);
}

bool ClassVersion::deserialize(hx::mem::MemoryAtomList& in)
{
  unsigned char bytes[18];
  if (in.size() < sizeof bytes) return false;
  in.pop_front(bytes, sizeof bytes);
  std::memcpy(&mClassId, bytes, 2);
  for (std::size_t i = 0; i < 4; ++i) {
    std::memcpy(&mVersion[i], bytes + 2 + 2 * i, 2);
    std::memcpy(&mCompatibleVersion[i], bytes + 10 + 2 * i, 2);
  }
  return true;
}

std::ostream& operator<<(std::ostream& os, const ClassVersion& version)
{
  const std::ios_base::fmtflags flags = os.flags();
  os << "class_id: 0x" << std::hex << version.mClassId << "," << std::endl;
  os.flags(flags);
  os << hx::tab << " version: " << joined(version.mVersion, 4) << std::endl;
  os << hx::tab << " compatible to: " << joined(version.mCompatibleVersion, 4);
  return os;
}

ClassVersionList::const_iterator ClassVersionList::Find(const std::string& className) const
{
  const unsigned short id = classId(className.c_str());
  for (auto layer = begin(); layer != end(); ++layer) {
    if (layer->mClassId == id) return layer;
  }
  return end();
}

hx::ErrorID ClassVersionList::equals(const ClassVersionList& other) const
{
  if (size() != other.size()) {
    HX_LOG(hx::LogError) << "different number of class objects are stacked (own size: " << size()
                         << ", remote size: " << other.size() << ")!";
    return hx::sl_ProtocollVersionMismatch;
  }
  for (std::size_t i = 0; i < size(); ++i) {
    const hx::ErrorID result = (*this)[i].equals(other[i]);
    if (result != hx::NoError) return result;
  }
  return hx::NoError;
}

std::ostream& operator<<(std::ostream& os, const ClassVersionList& list)
{
  os << "class version list consisting of " << list.size() << " layers:" << std::endl;
  for (const ClassVersion& layer : list) os << layer << std::endl;
  return os;
}

}  // namespace sl
