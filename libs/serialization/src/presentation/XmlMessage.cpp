#include "presentation/XmlMessage.h"

#include "graphic/Point.h"
#include "graphic/Rect.h"
#include "graphic/Rectlist.h"
#include "graphic/Region.h"
#include "log/FullLog.h"
#include "presentation/AddressLabel.h"
#include "presentation/SerialScatterGather.h"
#include "time/Clock.h"
#include "time/DateTime.h"
#include "xml/Conv.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string_view>

namespace sl {

namespace xml_schema2 {
const char* const gMessageRoot = "Msg";
const char* const gCommandElement = "Cmd";
const char* const gCommandReference = "ref";
const char* const gCommandMethod = "foo";
const char* const gCommandIsStatic = "isStatic";
const char* const gArgument = "Val";
const char* const gArgumentVal = "val";
const char* const gArgumentType = "type";
const char* const gArgumentTypeDefaultValue = "xs:int";
const char* const gArgumentIsComplex = "isComplex";
const char* const gArgumentIsDataReference = "isRef";
const char* const gArgumentArraySize = "arraySize";
const char* const gStringSeparator = "#quot;";
}  // namespace xml_schema2

namespace {

using namespace xml_schema2;

// The log lines name the source as the message's own file.
const char* const kLogSource = "libs/serialization/src/presentation/XmlMessage";
constexpr int kLineParse = 55;
constexpr int kLineNoValue = 947;
constexpr int kLineLastNode = 950;

const char* const kTrue = "true";
const char* const kNumberSeparator = ",";
const char* const kPointType = "sl:Point";
const char* const kRectType = "sl:Rect";
const char* const kRegionType = "sl:Region";
const char* const kIntArrayType = "sl:array[xs:int]";

bool isElement(const xml::Node& n) { return n.type() == xml::NODE_ELEMENT; }

xml::Node firstElement(const xml::Node& parent)
{
  xml::Node n = parent.child();
  while (n && !isElement(n)) n = n.next();
  return n;
}

xml::Node nextElement(const xml::Node& node)
{
  xml::Node n = node.next();
  while (n && !isElement(n)) n = n.next();
  return n;
}

bool attributeIs(const xml::Node& node, const char* name, const char* text)
{
  const xml::Attribute a = node.attribute(name);
  return a && std::strcmp(a.value(), text) == 0;
}

bool truthy(const char* text)
{
  return text && std::strchr("1TYty", text[0]) != nullptr && text[0] != '\0';
}

std::intptr_t positionOf(const xml::Node& n) { return reinterpret_cast<std::intptr_t>(n.get()); }

xml::Node nodeAt(std::intptr_t position)
{
  return xml::Node(reinterpret_cast<rapidxml::xml_node<char>*>(position));
}

// True when the text at `p` begins with the separator (a zero byte of the
// text ends the comparison, as it differs from every separator byte).
bool startsWith(const char* p, const char* separator, std::size_t n)
{
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != separator[i]) return false;
  return true;
}

// The value up to the next unescaped separator, as ReadXmlValue splits it;
// moves `at` past the separator, or to null at the end. `escaped` (when
// given) tells whether a backslash was met on the way, for separators
// that escapes apply to.
std::string_view splitOff(const char*& at, const char* separator, bool* escaped = nullptr)
{
  const char* start = at;
  const std::size_t n = separator[0] && !separator[1] ? 1 : std::strlen(separator);
  const char* found = nullptr;
  if (separator[0] == '#' || separator[0] == '\\') {
    // Jumps from one backslash or separator start to the next (a library
    // search, quick over long runs such as a text of numbers) and compares
    // the separator in line.
    const char first = separator[0];
    const char stops[] = {'\\', first, '\0'};
    bool sawBackslash = false;
    for (const char* p = start + std::strcspn(start, stops); *p; p += std::strcspn(p, stops)) {
      if (*p == '\\') {
        sawBackslash = true;
        if (!*++p) break;
        ++p;
      } else if (*p == first && startsWith(p, separator, n)) {
        found = p;
        break;
      } else {
        ++p;
      }
    }
    if (escaped) *escaped = sawBackslash;
  } else if (n == 1) {
    // The pieces are short: a plain loop beats a library call per piece.
    const char* p = start;
    while (*p && *p != separator[0]) ++p;
    if (*p) found = p;
  } else {
    found = std::strstr(start, separator);
  }
  if (!found) {
    at = nullptr;
    return std::string_view(start);
  }
  at = found + n;
  return std::string_view(start, static_cast<std::size_t>(found - start));
}

// At most how many values a scalar array's text holds, whichever separator
// its elements use.
std::uint32_t valuesHeld(const char* text)
{
  // The number separator is one byte and knows no escapes: one piece more
  // than it occurs.
  const std::size_t length = std::strlen(text);
  const std::uint32_t numbers = 1 + static_cast<std::uint32_t>(std::count(text, text + length, kNumberSeparator[0]));
  std::uint32_t strings = 0;
  for (const char* at = text; at; splitOff(at, gStringSeparator)) ++strings;
  return std::max(numbers, strings);
}

std::int32_t wrapAdd(std::int32_t a, std::int32_t b)
{
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t wrapSub(std::int32_t a, std::int32_t b)
{
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Reads a decimal number from `at` on and moves past it; 0 when none.
long readNumber(const char*& at)
{
  if (!at || !*at) return 0;
  char* end = nullptr;
  const long value = std::strtol(at, &end, 10);
  at = end;
  return value;
}

void skipThrough(const char*& at, char c)
{
  if (!at) return;
  const char* found = std::strchr(at, c);
  at = found ? found + 1 : at + std::strlen(at);
}

// An int text of the form this message writes (an optional minus and at
// most nine digits, nothing after them), read without strtol; false for any
// other text, which goes to xml::conv so that every text reads as it does
// there.
bool readWrittenInt(std::string_view text, int& value)
{
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  const char* const digits = p;
  int magnitude = 0;
  for (; p != end && *p >= '0' && *p <= '9' && p - digits < 9; ++p) magnitude = magnitude * 10 + (*p - '0');
  if (p == digits || p != end) return false;
  value = negative ? -magnitude : magnitude;
  return true;
}

// The same for the piece of a scalar array's text at `at`, in one pass:
// when it has the written form, sets the value and moves `at` as splitOff
// does; otherwise leaves both as they are.
bool readWrittenIntPiece(const char*& at, int& value)
{
  const char* p = at;
  const bool negative = *p == '-';
  if (negative) ++p;
  const char* const digits = p;
  int magnitude = 0;
  for (; *p >= '0' && *p <= '9' && p - digits < 9; ++p) magnitude = magnitude * 10 + (*p - '0');
  if (p == digits || (*p != kNumberSeparator[0] && *p != '\0')) return false;
  value = negative ? -magnitude : magnitude;
  at = *p ? p + 1 : nullptr;
  return true;
}

void readInt(const char* text, int& value)
{
  if (!readWrittenInt(text, value)) xml::conv(text, value);
}

int clampToInt(long v) { return static_cast<int>(std::clamp<long>(v, INT_MIN / 2, INT_MAX / 2)); }

// True when no other list holds a slice of `list` (a hand-over shares the
// slices themselves): emptying it in place then changes no other list.
bool soleHolder(const hx::mem::MemoryAtomList& list)
{
  for (const hx::mem::MemoryAtom* a = list.first(); a; a = a->mNext.get())
    if (a->refCount() != 1) return false;
  return true;
}

// Empties a list of a package handed out before, in place where it can.
void emptyForReuse(hx::mem::MemoryAtomList& list)
{
  if (soleHolder(list)) {
    list.pop_front(list.size());
    if (list.first() == list.last()) return;
  }
  list = hx::mem::MemoryAtomList();
}

}  // namespace

XmlMessage::XmlMessage() { Clear(); }

XmlMessage::~XmlMessage() = default;

void XmlMessage::reset(const std::string& text) { Initialize(text.c_str(), hx::mem::MemoryAtomList()); }

void XmlMessage::Clear()
{
  mDocument.emptyDocument();
  mRoot = mDocument.allocateNodeWithoutCopy(xml::NODE_ELEMENT, gMessageRoot);
  mDocument.node().append(mRoot);
  mCurrent = mRoot;
  emptyBinary();
  mScalarRead = false;
  mReadPosition = nullptr;
  setDestinationLabel(nullptr);
  mReadCount = 0;
  mCounters.assign(std::max<std::size_t>(mCounters.size(), 32), 0);
  mDepth = 0;
  mScalarWrite = false;
  mScalarText.clear();
  mCursor = xml::Node();
  mLastRead = xml::Node();
  mGood = true;
}

void XmlMessage::emptyBinary()
{
  // A list that is one empty slice is already what a new list is; making
  // one costs two slices of the shared pool, and every message starts so.
  if (mBinary.empty() && mBinary.first() == mBinary.last()) return;
  mBinary = hx::mem::MemoryAtomList();
}

void XmlMessage::openLevel()
{
  ++mDepth;
  if (static_cast<std::size_t>(mDepth) >= mCounters.size()) mCounters.resize(mCounters.size() * 2 + 1, 0);
  mCounters[mDepth] = 0;
}

void XmlMessage::closeLevel()
{
  if (mDepth == 0) return;  // a Stop without its Start
  --mDepth;
  ++mCounters[mDepth];
}

xml::Node XmlMessage::newValueElement(const char* type)
{
  xml::Node val = mDocument.allocateNodeWithoutCopy(xml::NODE_ELEMENT, gArgument);
  if (type) val.append(mDocument.allocateAttributeWithoutCopy(gArgumentType, type));
  return val;
}

// ---- writing

void XmlMessage::WriteXmlValue(const char* type, const char* text, const char* separator)
{
  if (mScalarWrite) {
    if (mCounters[mDepth] > 0) mScalarText.insert(mScalarText.end(), separator, separator + std::strlen(separator));
    mScalarText.insert(mScalarText.end(), text, text + std::strlen(text));
  } else {
    xml::Node val = newValueElement(type);
    val.append(mDocument.allocateAttributeWithoutCopy(gArgumentVal, text));
    mCurrent.append(val);
  }
  ++mCounters[mDepth];
}

void XmlMessage::writeNumber(const char* type, long long value)
{
  if (mScalarWrite) {
    // WriteXmlValue's scalar-array step, without measuring the texts.
    char text[24];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    if (mCounters[mDepth] > 0) mScalarText.push_back(kNumberSeparator[0]);
    for (const char* c = text; c != end; ++c) mScalarText.push_back(*c);
    ++mCounters[mDepth];
  } else {
    WriteXmlValue(type, xml::conv(mDocument, value), kNumberSeparator);
  }
}

void XmlMessage::writeFloating(const char* type, double value)
{
  WriteXmlValue(type, xml::conv(mDocument, value), kNumberSeparator);
}

void XmlMessage::WriteBool(bool value) { WriteXmlValue("xs:boolean", value ? "true" : "false", kNumberSeparator); }
void XmlMessage::WriteSignedShort(short value) { WriteSignedInt(value); }
void XmlMessage::WriteUnsignedShort(unsigned short value) { WriteSignedInt(value); }
void XmlMessage::WriteSignedInt(int value) { writeNumber(nullptr, value); }
void XmlMessage::WriteUnsignedInt(unsigned int value) { WriteSignedInt(static_cast<int>(value)); }
void XmlMessage::WriteSignedLong(long value) { writeNumber("xs:long", value); }
void XmlMessage::WriteUnsignedLong(unsigned long value) { WriteSignedLong(static_cast<long>(value)); }
void XmlMessage::WriteFloat(float value) { writeFloating("xs:float", static_cast<double>(value)); }
void XmlMessage::WriteDouble(double value) { writeFloating("xs:double", value); }

void XmlMessage::WriteString(const std::string& value)
{
  if (mScalarWrite) {
    // One pass over the bytes (find_first_of searches its set once per byte).
    if (std::none_of(value.begin(), value.end(), [](char c) { return c == '#' || c == '\\'; })) {
      WriteXmlValue("xs:string", value.c_str(), gStringSeparator);
      return;
    }
    std::string escaped;
    escaped.reserve(value.size() + 8);
    for (char c : value) {
      if (c == '\\' || c == '#') escaped += '\\';
      escaped += c;
    }
    WriteXmlValue("xs:string", escaped.c_str(), gStringSeparator);
    return;
  }
  char* text = mDocument.alloc(nullptr, value.size() + 1);
  std::memcpy(text, value.c_str(), value.size() + 1);
  WriteXmlValue("xs:string", text, gStringSeparator);
}

void XmlMessage::WriteBinary(const hx::mem::MemoryAtomList& value)
{
  value.peek(mBinary);
  WriteXmlValue("sl:byteArray", xml::conv(mDocument, value.size()), kNumberSeparator);
}

void XmlMessage::writeIntArrayValue(const char* typeName, const std::int32_t* values, std::size_t count)
{
  // The type names of these writers are constants: referenced, not copied.
  mCopyTypeNames = false;
  WriteComplexType outer{this};
  StartWriteComplexType(&outer, typeName);
  WriteArray array{this};
  StartWriteArray(&array, false, kIntArrayType);
  for (std::size_t i = 0; i < count; ++i) WriteSignedInt(values[i]);
  StopWriteArray(&array);
  StopWriteComplexType(&outer);
  mCopyTypeNames = true;
}

void XmlMessage::writeRects(const char* typeName, const std::vector<hx::Rect>& rects)
{
  std::vector<std::int32_t> values;
  values.reserve(rects.size() * 4);
  for (const hx::Rect& r : rects) {
    const bool filled = r.left < r.right && r.top < r.bottom;
    values.insert(values.end(), {r.left, r.top, filled ? wrapSub(r.right, r.left) : 0,
                                 filled ? wrapSub(r.bottom, r.top) : 0});
  }
  writeIntArrayValue(typeName, values.data(), values.size());
}

void XmlMessage::WritePoint(const hx::Point& value)
{
  const std::int32_t xy[2] = {value.x, value.y};
  writeIntArrayValue(kPointType, xy, 2);
}

void XmlMessage::WriteRect(const hx::Rect& value) { writeRects(kRectType, {value}); }

void XmlMessage::WriteRegion(const hx::Region& value)
{
  hx::Rectlist rects;
  value.GetRegionData(rects, true, true, 0);
  writeRects(kRegionType, rects);
}

void XmlMessage::WriteDateTime(const tm& value)
{
  tm local = value;
  local.tm_isdst = -1;
  std::time_t stamp = std::mktime(&local);
  if (stamp < 0) stamp = 0;
  tm fields{};
  localtime_r(&stamp, &fields);
  long offset = hx::time::gettimezoneoffset();
  char zone[48] = "Z";
  if (offset != 0) {
    const char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", sign, offset / 3600, offset % 3600 / 60);
  }
  char text[128];
  std::snprintf(text, sizeof text, "%lld-%02d-%02dT%02d:%02d:%02d%s", static_cast<long long>(fields.tm_year) + 1900,
                fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec, zone);
  WriteXmlValue("xs:dateTime", mScalarWrite ? text : mDocument.alloc(text, 0), kNumberSeparator);
}

void XmlMessage::WriteDateTime(const hx::time::DateTime& value)
{
  const std::string text = value.ToISO8601(false);
  WriteXmlValue("xs:dateTime", mScalarWrite ? text.c_str() : mDocument.alloc(text.c_str(), 0), kNumberSeparator);
}

// ---- write scopes

void XmlMessage::StartWriteCommand(WriteCommand*, AddressLabel& label)
{
  xml::Node cmd = mDocument.allocateNodeWithoutCopy(xml::NODE_ELEMENT, gCommandElement);
  cmd.append(mDocument.allocateAttributeWithoutCopy(gCommandReference, mDocument.alloc(label.getPath().c_str(), 0)));
  cmd.append(mDocument.allocateAttributeWithoutCopy(gCommandMethod, mDocument.alloc(label.getMethod().c_str(), 0)));
  if (label.isStatic()) cmd.append(mDocument.allocateAttributeWithoutCopy(gCommandIsStatic, kTrue));
  mCurrent.append(cmd);
  mCurrent = cmd;
  openLevel();
}

void XmlMessage::StopWriteCommand(WriteCommand*)
{
  if (mDepth == 0) return;
  mCurrent = mCurrent.parent();
  closeLevel();
}

void XmlMessage::StartWriteComplexType(WriteComplexType*, const char* typeName)
{
  xml::Node val = newValueElement(mCopyTypeNames ? mDocument.alloc(typeName, 0) : typeName);
  val.append(mDocument.allocateAttributeWithoutCopy(gArgumentIsComplex, kTrue));
  mCurrent.append(val);
  mCurrent = val;
  openLevel();
}

void XmlMessage::StopWriteComplexType(WriteComplexType*) { StopWriteCommand(nullptr); }

void XmlMessage::StartWritePair(WritePair*) { openLevel(); }

void XmlMessage::StopWritePair(WritePair*) { closeLevel(); }

void XmlMessage::StartWriteArray(WriteArray*, bool complexElements, const char* arrayTypeName)
{
  xml::Node val = newValueElement(mCopyTypeNames ? mDocument.alloc(arrayTypeName, 0) : arrayTypeName);
  mCurrent.append(val);
  mCurrent = val;
  openLevel();
  if (!complexElements) {
    mScalarWrite = true;
    mScalarText.clear();
    mScalarText.reserve(64);
  }
}

void XmlMessage::StopWriteArray(WriteArray*)
{
  if (mDepth == 0) return;
  const std::int32_t n = mCounters[mDepth];
  if (n != 1) mCurrent.append(mDocument.allocateAttributeWithoutCopy(gArgumentArraySize, xml::conv(mDocument, n)));
  if (mScalarWrite) {
    char* text = mDocument.alloc(nullptr, mScalarText.size() + 1);
    if (!mScalarText.empty()) std::memcpy(text, mScalarText.data(), mScalarText.size());
    text[mScalarText.size()] = '\0';
    mCurrent.setValue(text);
    mScalarText.clear();
  } else {
    mCurrent.append(mDocument.allocateAttributeWithoutCopy(gArgumentIsComplex, kTrue));
  }
  mCurrent = mCurrent.parent();
  closeLevel();
  mScalarWrite = false;
}

void XmlMessage::StartWriteReference(WriteReference*, const char* typeName, const char* objectPath)
{
  const bool withType = typeName && std::strcmp(typeName, gArgumentTypeDefaultValue) != 0;
  xml::Node val = newValueElement(withType ? mDocument.alloc(typeName, 0) : nullptr);
  val.append(mDocument.allocateAttributeWithoutCopy(gArgumentIsComplex, kTrue));
  val.append(mDocument.allocateAttributeWithoutCopy(gArgumentIsDataReference, kTrue));
  val.append(mDocument.allocateAttributeWithoutCopy(gArgumentVal, mDocument.alloc(objectPath ? objectPath : "", 0)));
  mCurrent.append(val);
  openLevel();
}

void XmlMessage::StopWriteReference(WriteReference*) { closeLevel(); }

// ---- printing

std::ostream& XmlMessage::operator<<(std::ostream& os) const
{
  mRoot.print(os, true);
  if (!mBinary.empty()) os << "binary appendix size: " << mBinary.size();
  return os;
}

hx::smart_ptr::SmartPtr<SerialScatterGather> XmlMessage::reusablePackage()
{
  SerialScatterGather* kept = mKeptPackage.get();
  // Only a package that nobody else holds and that nobody has condemned,
  // bound to a thread or failed: everything else of it is set back below.
  if (!kept || kept->refCount() != 1 || kept->isShutDown() || kept->ownerThread() != nullptr ||
      kept->ownerThreadId() != 0 || !kept->good())
    return hx::smart_ptr::SmartPtr<SerialScatterGather>();
  kept->SetApplicationProperties(hx::smart_ptr::SmartPtr<TransportProperties>());
  kept->SetStackProperties(hx::smart_ptr::SmartPtr<TransportProperties>());
  kept->mPriorityLevel = 0;
  kept->mChannelId = -2;
  kept->mTimeStamp = 0;
  emptyForReuse(kept->mXml);
  if (!kept->mBinary.empty() || kept->mBinary.first() != kept->mBinary.last() || !soleHolder(kept->mBinary))
    kept->mBinary = hx::mem::MemoryAtomList();
  return mKeptPackage;
}

hx::smart_ptr::SmartPtr<SerialScatterGather> XmlMessage::GetBinaryPackage()
{
  hx::smart_ptr::SmartPtr<SerialScatterGather> package = reusablePackage();
  if (!package) package = hx::smart_ptr::SmartPtr<SerialScatterGather>(new SerialScatterGather);
  mPrinted.clear();
  mRoot.print(mPrinted, true);
  package->mXml.push_back(mPrinted.data(), static_cast<unsigned>(mPrinted.size()));
  // Moving an empty appendix would still renew this message's list.
  const bool withAppendix = !mBinary.empty();
  if (withAppendix) package->mBinary.push_back(mBinary);
  // A package with an appendix is not kept: this message would hold the
  // appendix's blocks for as long as it lives. Nor is the first package of
  // a message: most messages send one text only and then end, and keeping
  // it would only hold its memory.
  const bool repeated = mHandedOut;
  mHandedOut = true;
  if (withAppendix || !repeated)
    mKeptPackage = hx::smart_ptr::SmartPtr<SerialScatterGather>();
  else if (mKeptPackage.get() != package.get())
    mKeptPackage = package;
  return package;
}

// ---- reading

void XmlMessage::Initialize(const SerialScatterGather& package, const hx::smart_ptr::SmartPtr<TypeRepository>& repository)
{
  Initialize(package.mXml, package.mBinary, repository);
}

void XmlMessage::Initialize(const hx::mem::MemoryAtomList& xml, const hx::mem::MemoryAtomList& binary,
                            const hx::smart_ptr::SmartPtr<TypeRepository>& repository)
{
  // Peeked straight into the copy the parser works in; the text ends at its
  // first zero byte, as a zero-terminated text does.
  mParsed.clear();
  xml.peek(mParsed);
  mParsed.resize(std::strlen(mParsed.c_str()));
  parseHeld(binary);
  AssignTypeRepository(repository);
}

void XmlMessage::Initialize(const char* text, const hx::mem::MemoryAtomList& binary)
{
  if (!text) text = "";
  // The parser works in place, on a copy the message keeps for reuse.
  mParsed.assign(text);
  parseHeld(binary);
}

void XmlMessage::parseHeld(const hx::mem::MemoryAtomList& binary)
{
  mGood = true;
  if (mDocument.parseWithoutCopy(mParsed.data()) != xml::Document::kOk) {
    // Messages carry passwords and keys (tunnel addresses with credentials,
    // for one), so the log tells the size and never the text.
    if (hx::FullLog::isLevelEnabled(hx::LogError))
      hx::FullLog(hx::LogError, kLogSource, kLineParse).stream()
          << "Could not parse a document of " << mParsed.size() << " bytes";
    mGood = false;
  }
  mDepth = 0;
  mCounters.assign(std::max<std::size_t>(mCounters.size(), 32), 0);
  mScalarWrite = false;
  mScalarRead = false;
  mReadPosition = nullptr;
  mReadCount = 0;
  emptyBinary();
  binary.peek(mBinary);
  const xml::Node msg = mDocument.node().child(gMessageRoot);
  mRoot = msg ? msg : mDocument.node();
  mCurrent = mRoot;
  mCursor = firstElement(mRoot);
  mLastRead = xml::Node();
  setDestinationLabel(nullptr);
}

bool XmlMessage::HasUnparsedCommands() const
{
  return mCursor && std::strcmp(mCursor.name(), gCommandElement) == 0;
}

void XmlMessage::logMissingValue() const
{
  // The values read so far may be passwords or keys (a reader that reads one
  // value too many has just passed them), so the lines tell where the reader
  // stands and how large the message is, never a value.
  if (!hx::FullLog::isLevelEnabled(hx::LogError)) return;
  {
    hx::FullLog line(hx::LogError, kLogSource, kLineNoValue);
    line.stream() << "could not read value within document: " << mReadCount << " values read of a document of "
                  << mParsed.size() << " bytes";
    if (mBinary.size() > 0) line.stream() << ", binary appendix size: " << mBinary.size();
  }
  hx::FullLog line(hx::LogError, kLogSource, kLineLastNode);
  line.stream() << "Last Node: ";
  if (!mLastRead) {
    line.stream() << "none";
    return;
  }
  line.stream() << mLastRead.name();
  if (const char* type = mLastRead.attribute(gArgumentType).value()) line.stream() << " of type " << type;
}

const char* XmlMessage::ReadXmlValue(const char** type, const char* separator)
{
  if (type) *type = nullptr;
  if (mScalarRead) {
    if (!mReadPosition) return nullptr;
    mLastValue = splitOff(mReadPosition, separator);
    return mLastValue.c_str();
  }
  if (!mCursor) {
    logMissingValue();
    return nullptr;
  }
  if (type) *type = mCursor.attribute(gArgumentType).value();
  const char* value = mCursor.attribute(gArgumentVal).defValue("");
  mLastRead = mCursor;
  ++mReadCount;
  mCursor = nextElement(mCursor);
  return value;
}

void XmlMessage::ReadBool(bool& value)
{
  if (const char* text = ReadXmlValue(nullptr, kNumberSeparator)) value = truthy(text);
}

void XmlMessage::ReadSignedShort(short& value)
{
  if (const char* text = ReadXmlValue(nullptr, kNumberSeparator)) {
    int v = 0;
    xml::conv(text, v);
    value = static_cast<short>(v);
  }
}

void XmlMessage::ReadUnsignedShort(unsigned short& value)
{
  if (const char* text = ReadXmlValue(nullptr, kNumberSeparator)) {
    unsigned v = 0;
    xml::conv(text, v);
    value = static_cast<unsigned short>(v);
  }
}

void XmlMessage::ReadSignedInt(int& value)
{
  if (const char* text = ReadXmlValue(nullptr, kNumberSeparator)) readInt(text, value);
}

void XmlMessage::ReadUnsignedInt(unsigned int& value)
{
  if (const char* text = ReadXmlValue(nullptr, kNumberSeparator)) xml::conv(text, value);
}

void XmlMessage::ReadSignedLong(long& value)
{
  if (const char* text = ReadXmlValue(nullptr, kNumberSeparator)) {
    long long v = 0;
    xml::conv(text, v);
    value = static_cast<long>(v);
  }
}

void XmlMessage::ReadUnsignedLong(unsigned long& value)
{
  if (const char* text = ReadXmlValue(nullptr, kNumberSeparator)) {
    unsigned long long v = 0;
    xml::conv(text, v);
    value = static_cast<unsigned long>(v);
  }
}

void XmlMessage::ReadFloat(float& value)
{
  if (const char* text = ReadXmlValue(nullptr, kNumberSeparator)) xml::conv(text, value);
}

void XmlMessage::ReadDouble(double& value)
{
  if (const char* text = ReadXmlValue(nullptr, kNumberSeparator)) xml::conv(text, value);
}

void XmlMessage::ReadString(std::string& value)
{
  if (mScalarRead) {
    // ReadXmlValue's scalar-array step, taking the piece straight into the
    // value: the split already knows whether it holds an escape.
    if (!mReadPosition) return;
    bool escaped = false;
    const std::string_view piece = splitOff(mReadPosition, gStringSeparator, &escaped);
    if (!escaped) {
      value.assign(piece);
      return;
    }
    value.clear();
    for (std::size_t i = 0; i < piece.size(); ++i) {
      if (piece[i] == '\\' && ++i == piece.size()) break;
      value += piece[i];
    }
    return;
  }
  if (const char* text = ReadXmlValue(nullptr, gStringSeparator)) value = text;
}

void XmlMessage::ReadBinary(hx::mem::MemoryAtomList& value)
{
  const char* text = ReadXmlValue(nullptr, kNumberSeparator);
  if (!text) return;
  unsigned length = 0;
  xml::conv(text, length);
  if (length > mBinary.size()) {
    HX_LOG(hx::LogError) << "binary value of " << length << " bytes, but the binary appendix holds only "
                         << mBinary.size();
    mGood = false;
    return;
  }
  value = hx::mem::MemoryAtomList();
  mBinary.pop_front(value, length);
}

bool XmlMessage::readInts(int* values, std::size_t count)
{
  for (std::size_t i = 0; i < count; ++i) {
    if (mScalarRead) {
      // ReadXmlValue's scalar-array step, reading the piece where it stands.
      if (!mReadPosition) return false;
      if (readWrittenIntPiece(mReadPosition, values[i])) continue;
      const std::string_view piece = splitOff(mReadPosition, kNumberSeparator);
      if (!readWrittenInt(piece, values[i])) {
        mLastValue = piece;
        xml::conv(mLastValue.c_str(), values[i]);
      }
      continue;
    }
    const char* text = ReadXmlValue(nullptr, kNumberSeparator);
    if (!text) return false;
    readInt(text, values[i]);
  }
  return true;
}

template <class Body>
void XmlMessage::readIntArrayValue(Body body)
{
  ReadComplexType outer{this};
  StartReadComplexType(&outer);
  ReadArray array;
  array.mMessage = this;
  StartReadArray(&array);
  if (array.mPosition) body(array.mElementCount);
  StopReadArray(&array);
  StopReadComplexType(&outer);
}

void XmlMessage::ReadPoint(hx::Point& value)
{
  readIntArrayValue([&](std::uint32_t count) {
    int xy[2];
    if (count >= 2 && readInts(xy, 2)) value = hx::Point(xy[0], xy[1]);
  });
}

void XmlMessage::ReadRect(hx::Rect& value)
{
  readIntArrayValue([&](std::uint32_t count) {
    int r[4];
    if (count >= 4 && readInts(r, 4)) value = hx::Rect(r[0], r[1], wrapAdd(r[0], r[2]), wrapAdd(r[1], r[3]));
  });
}

void XmlMessage::ReadRegion(hx::Region& value)
{
  readIntArrayValue([&](std::uint32_t count) {
    hx::Rectlist rects;
    rects.reserve(count / 4);
    int r[4];
    for (std::uint32_t i = 0; i < count / 4 && readInts(r, 4); ++i)
      rects.push_back(hx::Rect(r[0], r[1], wrapAdd(r[0], r[2]), wrapAdd(r[1], r[3])));
    value.SetRectsRgn(rects);
  });
}

void XmlMessage::ReadDateTime(tm& value)
{
  value = tm{};
  const char* text = ReadXmlValue(nullptr, kNumberSeparator);
  if (!text) return;
  const char* at = text;
  tm fields{};
  fields.tm_year = clampToInt(readNumber(at) - 1900);
  skipThrough(at, '-');
  fields.tm_mon = clampToInt(readNumber(at) - 1);
  skipThrough(at, '-');
  fields.tm_mday = clampToInt(readNumber(at));
  skipThrough(at, 'T');
  fields.tm_hour = clampToInt(readNumber(at));
  skipThrough(at, ':');
  fields.tm_min = clampToInt(readNumber(at));
  skipThrough(at, ':');
  fields.tm_sec = clampToInt(readNumber(at));
  long long given = 0;
  if (at && *at) {
    const char sign = *at++;
    const long long hours = std::clamp<long>(readNumber(at), -1000000, 1000000);
    skipThrough(at, ':');
    const long long minutes = std::clamp<long>(readNumber(at), -1000000, 1000000);
    given = hours * 3600 + minutes * 60;
    if (sign == '-') given = -given;
  }
  fields.tm_wday = 0;
  fields.tm_yday = 0;
  fields.tm_isdst = -1;
  const std::time_t local = std::mktime(&fields);
  long long stamp = static_cast<long long>(local) + hx::time::gettimezoneoffset() - given;
  if (stamp < 0) stamp = 0;
  const std::time_t t = static_cast<std::time_t>(stamp);
  localtime_r(&t, &value);
}

void XmlMessage::ReadDateTime(hx::time::DateTime& value)
{
  const char* text = ReadXmlValue(nullptr, kNumberSeparator);
  if (!text) return;
  bool ok = false;
  value = hx::time::DateTime::FromISO8601(text, ok, false);
}

// ---- read scopes

void XmlMessage::StartReadCommand(ReadCommand* scope)
{
  scope->mIsStatic = false;
  scope->mIsValid = true;
  scope->mPosition = 0;
  if (!HasUnparsedCommands()) {
    scope->mIsValid = false;
    return;
  }
  scope->mHasArguments = mCursor.hasChildren();
  if (const xml::Attribute foo = mCursor.attribute(gCommandMethod)) scope->mMethodName = foo.value();
  if (const xml::Attribute ref = mCursor.attribute(gCommandReference)) scope->mObjectReference = ref.value();
  scope->mIsStatic = attributeIs(mCursor, gCommandIsStatic, kTrue);
  scope->mPosition = positionOf(mCursor);
  mCursor = firstElement(mCursor);
}

void XmlMessage::StopReadCommand(ReadCommand* scope)
{
  // Also called by the record's destructor after an explicit Stop: the
  // first call closes the command, a second finds nothing to close.
  const xml::Node cmd = nodeAt(scope->mPosition);
  if (!cmd) return;
  scope->mPosition = 0;
  mLastRead = cmd;
  ++mReadCount;
  mCursor = nextElement(cmd);
}

void XmlMessage::StartReadComplexType(ReadComplexType* scope)
{
  scope->mPosition = positionOf(mCursor);
  if (mCursor) mCursor = firstElement(mCursor);
}

void XmlMessage::StopReadComplexType(ReadComplexType* scope)
{
  const xml::Node kept = nodeAt(scope->mPosition);
  if (!kept) return;
  mCursor = nextElement(kept);
  mLastRead = kept;
  ++mReadCount;
}

void XmlMessage::StartReadPair(ReadPair*) {}

void XmlMessage::StopReadPair(ReadPair*) {}

void XmlMessage::StartReadArray(ReadArray* scope)
{
  scope->mPosition = positionOf(mCursor);
  scope->mElementCount = 0;
  scope->mComplexElements = false;
  if (!mCursor) return;
  const xml::Node array = mCursor;
  scope->mComplexElements = attributeIs(array, gArgumentIsComplex, kTrue);
  std::uint32_t held = 0;
  if (scope->mComplexElements) {
    for (xml::Node c = firstElement(array); c; c = nextElement(c)) ++held;
  } else {
    mScalarRead = true;
    mReadPosition = array.value();
    if (array.hasChildren()) {
      mJoinedText = array.value();
      for (xml::Node c = array.child(); c; c = c.next())
        if (c.type() == xml::NODE_CDATA) mJoinedText += c.value();
      mReadPosition = mJoinedText.c_str();
    }
    held = valuesHeld(mReadPosition);
  }
  std::uint32_t count = 1;
  if (const xml::Attribute size = array.attribute(gArgumentArraySize)) xml::conv(size.value(), count);
  if (count > held) {
    HX_LOG(hx::LogError) << "array of " << count << " elements holds only " << held << "; reading " << held;
    count = held;
  }
  scope->mElementCount = count;
  mCursor = firstElement(array);
}

void XmlMessage::StopReadArray(ReadArray* scope)
{
  const xml::Node array = nodeAt(scope->mPosition);
  mScalarRead = false;
  mReadPosition = nullptr;
  if (!array) return;
  mCursor = nextElement(array);
  mLastRead = array;
  ++mReadCount;
}

void XmlMessage::StartTryReadReference(TryReadReference* scope)
{
  if (!mCursor) return;
  const xml::Attribute val = mCursor.attribute(gArgumentVal);
  if (truthy(mCursor.attribute(gArgumentIsDataReference).value()) && val) scope->mReference = val.value();
}

void XmlMessage::StopTryReadReference(TryReadReference* scope)
{
  if (scope->mReference.empty() || !mCursor) return;
  mCursor = nextElement(mCursor);
  ++mReadCount;
}

std::string XmlMessage::ReadTypeName()
{
  if (!mCursor) return std::string();
  return mCursor.attribute(gArgumentType).defValue(gArgumentTypeDefaultValue);
}

}  // namespace sl
