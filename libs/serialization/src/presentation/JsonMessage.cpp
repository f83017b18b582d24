#include "presentation/JsonMessage.h"

#include "graphic/Point.h"
#include "graphic/Rect.h"
#include "graphic/Rectlist.h"
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"
#include "presentation/JsonBinary.h"
#include "presentation/JsonDateTime.h"
#include "presentation/JsonError.h"
#include "presentation/JsonReader.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/JsonWriter.h"
#include "log/FullLog.h"
#include "time/DateTime.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <cfloat>
#include <cmath>
#include <ostream>

namespace sl {
namespace {

const char kMsgMember[] = "Msg";

// The node of `copy` at the place `target` has in `original` (a tree of the
// same shape), or null when target is not in it.
const JsonValue* counterpart(const JsonValue& original, const JsonValue& copy, const JsonValue* target)
{
  if (&original == target) return &copy;
  if (original.kind() == JsonValue::Kind::Array) {
    const JsonValue::Array& from = original.asArray();
    const JsonValue::Array& to = copy.asArray();
    for (std::size_t i = 0; i < from.size(); ++i)
      if (const JsonValue* found = counterpart(from[i], to[i], target)) return found;
  } else if (original.kind() == JsonValue::Kind::Object) {
    const JsonValue::Object& from = original.asObject();
    const JsonValue::Object& to = copy.asObject();
    for (std::size_t i = 0; i < from.size(); ++i)
      if (const JsonValue* found = counterpart(*from[i].value, *to[i].value, target)) return found;
  }
  return nullptr;
}

std::int32_t low32(const JsonValue& v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v.integerBits())); }

std::int32_t wrappingAdd(std::int32_t a, std::int32_t b)
{
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

const JsonValue& member(const JsonValue& root, const char* name)
{
  const JsonValue* found = root.find(name);
  if (!found) throw JsonOutOfRange(std::string("JSON object has no member \"") + name + "\"");
  return *found;
}

}  // namespace

// The write buffer a thread's messages pass on. A message made while it is
// free takes it, with the room the texts before needed, and gives it back
// when it ends (up to kKeptBytes of room); the text is then handed out as a
// copy of its own size. So a long text written again and again (a support
// case's summary) does not grow through every size and fault in new pages
// each time. A message ended on another thread than its own gives nothing
// back, and its thread's buffer stays lent.
struct JsonMessage::SpareText {
  static constexpr std::size_t kKeptBytes = std::size_t(1) << 20;
  ~SpareText() { gone = true; }

  // The calling thread's spare, or null once the thread is ending.
  static SpareText* ofThisThread()
  {
    if (gone) return nullptr;
    static thread_local SpareText spare;
    return &spare;
  }

  std::string text;
  bool lent = false;
  static thread_local bool gone;
};

thread_local bool JsonMessage::SpareText::gone = false;

// Room for the text of a usual call's parameters, so that it is not copied
// to bigger buffers again and again while it grows; made by the first write,
// since a message made to read a stored text never writes.
constexpr std::size_t kFirstTextRoom = 128;

JsonMessage::JsonMessage() : mWrValue(JsonValue::emptyArray())
{
  SpareText* spare = SpareText::ofThisThread();
  if (spare && !spare->lent) {
    spare->lent = true;
    mSpare = spare;
    mWrText.swap(spare->text);
    restartText();
  }
}

JsonMessage::JsonMessage(const JsonMessage& other)
    : Message(),
      mWrAsText(other.mWrAsText),
      mWrText(other.mWrText, 0, other.mWrTextUsed),
      mWrTextUsed(other.mWrTextUsed),
      mWrTextOpen(other.mWrTextOpen),
      mWrTextFirst(other.mWrTextFirst),
      mNonFiniteLogged(other.mNonFiniteLogged),
      mWrValue(other.mWrValue),
      mRdValue(other.mRdValue)
{
  AssignTypeRepository(other.getTypeRepository());
  setDestinationLabel(other.getDestinationLabel());
  mWrStack.reserve(other.mWrStack.size());
  for (const JsonValue* open : other.mWrStack)
    mWrStack.push_back(const_cast<JsonValue*>(counterpart(other.mWrValue, mWrValue, open)));
  mRdStack.reserve(other.mRdStack.size());
  for (const ReadFrame& frame : other.mRdStack)
    mRdStack.push_back({counterpart(other.mRdValue, mRdValue, frame.array), frame.cursor});
}

JsonMessage::~JsonMessage()
{
  if (!mSpare || SpareText::ofThisThread() != mSpare) return;
  if (mWrText.capacity() <= SpareText::kKeptBytes) mSpare->text.swap(mWrText);
  mSpare->lent = false;
}

void JsonMessage::reset(const std::string& text)
{
  mRdStack.clear();
  JsonReader::parse(text, mRdValue);
  if (mRdValue.kind() == JsonValue::Kind::Array) mRdStack.push_back({&mRdValue, 0});
}

void JsonMessage::Clear() { resetToArray(); }

void JsonMessage::resetToArray()
{
  startWritingArray();
  mRdStack.clear();
}

void JsonMessage::startWritingArray()
{
  mWrStack.clear();
  mWrValue = JsonValue::emptyArray();
  mWrAsText = true;
  restartText();
  mWrTextOpen = 1;
  mWrTextFirst = true;
  mNonFiniteLogged = false;
}

void JsonMessage::resetToObj()
{
  mWrAsText = false;
  mWrText.clear();
  mWrTextUsed = 0;
  mWrTextOpen = 0;
  mNonFiniteLogged = false;
  mWrStack.clear();
  mWrValue = JsonValue::emptyObject();
  mWrStack.push_back(&mWrValue.append(kMsgMember, JsonValue::emptyArray()));
  mRdStack.clear();
}

// ---- writing

JsonValue& JsonMessage::append(JsonValue value)
{
  if (mWrStack.empty()) throw JsonOutOfRange("no JSON array is open for writing");
  JsonValue::Array& array = mWrStack.back()->asArray();
  array.push_back(std::move(value));
  return array.back();
}

void JsonMessage::restartText()
{
  // The room the texts before had stays, with their bytes.
  if (mWrText.empty())
    mWrText.assign(1, '[');
  else
    mWrText[0] = '[';
  mWrTextUsed = 1;
}

void JsonMessage::throwNoWriteArray() { throw JsonOutOfRange("no JSON array is open for writing"); }

void JsonMessage::growTextRoom(std::size_t size)
{
  // At least doubled, so that a long text is not moved again and again.
  mWrText.resize(std::max({mWrTextUsed + size, 2 * mWrText.size(), kFirstTextRoom}));
}

inline char* JsonMessage::textRoom(std::size_t size)
{
  if (mWrText.size() - mWrTextUsed < size) growTextRoom(size);
  return mWrText.data() + mWrTextUsed;
}

inline char* JsonMessage::beginTextElement(std::size_t size)
{
  if (mWrTextOpen == 0) throwNoWriteArray();
  char* w = textRoom(size + 1);
  if (!mWrTextFirst) *w++ = ',';
  mWrTextFirst = false;
  return w;
}

void JsonMessage::writeInteger(std::int64_t value)
{
  if (!mWrAsText) {
    append(JsonValue(value));
    return;
  }
  constexpr std::size_t kLongest = 24;
  char* w = beginTextElement(kLongest);
  textEndsAt(std::to_chars(w, w + kLongest, value).ptr);
}

void JsonMessage::writeReal(double value)
{
  if (!mWrAsText) {
    append(JsonValue(value));
    return;
  }
  char* w = beginTextElement(JsonWriter::kLongestReal);
  if (!std::isfinite(value) && !mNonFiniteLogged) {
    mNonFiniteLogged = true;
    HX_LOG(hx::LogError) << "a real that is not a finite number (" << value
                         << ") has no JSON form and was written as null";
  }
  textEndsAt(JsonWriter::putReal(w, value));
}

void JsonMessage::openWriteArray()
{
  if (!mWrAsText) {
    mWrStack.push_back(&append(JsonValue::emptyArray()));
    return;
  }
  char* w = beginTextElement(1);
  *w++ = '[';
  textEndsAt(w);
  ++mWrTextOpen;
  mWrTextFirst = true;
}

void JsonMessage::closeWriteArray()
{
  if (!mWrAsText) {
    if (!mWrStack.empty()) mWrStack.pop_back();
    return;
  }
  if (mWrTextOpen == 0) return;
  char* w = textRoom(1);
  *w++ = ']';
  textEndsAt(w);
  --mWrTextOpen;
  mWrTextFirst = false;
}

void JsonMessage::WriteBool(bool value)
{
  if (!mWrAsText) {
    append(JsonValue(value));
    return;
  }
  char* w = beginTextElement(5);
  if (value) {
    std::memcpy(w, "true", 4);
    textEndsAt(w + 4);
  } else {
    std::memcpy(w, "false", 5);
    textEndsAt(w + 5);
  }
}
void JsonMessage::WriteSignedShort(short value) { WriteSignedInt(value); }
void JsonMessage::WriteUnsignedShort(unsigned short value) { WriteSignedInt(value); }
void JsonMessage::WriteSignedInt(int value) { writeInteger(value); }
void JsonMessage::WriteUnsignedInt(unsigned int value) { WriteSignedInt(static_cast<int>(value)); }
void JsonMessage::WriteSignedLong(long value) { writeInteger(value); }
void JsonMessage::WriteUnsignedLong(unsigned long value) { WriteSignedLong(static_cast<long>(value)); }
void JsonMessage::WriteFloat(float value) { WriteDouble(value); }
void JsonMessage::WriteDouble(double value) { writeReal(value); }
void JsonMessage::WriteString(const std::string& value)
{
  if (!mWrAsText) {
    append(JsonValue(value));
    return;
  }
  const std::size_t quoted = JsonWriter::quotedLength(value);
  textEndsAt(JsonWriter::putQuoted(beginTextElement(quoted + JsonWriter::kPutSlack), value, quoted));
}
void JsonMessage::WriteBinary(const hx::mem::MemoryAtomList& value) { WriteString(JsonBinary::encode(value)); }

void JsonMessage::writeIntegerGroup(const std::int32_t* values, std::size_t count)
{
  openWriteArray();
  openWriteArray();
  for (std::size_t i = 0; i < count; ++i) writeInteger(values[i]);
  closeWriteArray();
  closeWriteArray();
}

void JsonMessage::WritePoint(const hx::Point& value)
{
  const std::int32_t values[] = {value.x, value.y};
  writeIntegerGroup(values, 2);
}

void JsonMessage::WriteRect(const hx::Rect& value)
{
  const std::int32_t values[] = {value.left, value.top, value.width(), value.height()};
  writeIntegerGroup(values, 4);
}

void JsonMessage::WriteRegion(const hx::Region& value)
{
  hx::Rectlist rects;
  value.GetRegionData(rects, true, true, 0);
  std::vector<std::int32_t> values;
  values.reserve(rects.size() * 4);
  for (const hx::Rect& r : rects) values.insert(values.end(), {r.left, r.top, r.width(), r.height()});
  writeIntegerGroup(values.data(), values.size());
}

void JsonMessage::WriteDateTime(const tm& value) { WriteString(JsonDateTime::format(value)); }
void JsonMessage::WriteDateTime(const hx::time::DateTime& value) { WriteString(value.ToISO8601(false)); }

// ---- reading

const JsonValue& JsonMessage::current() const
{
  if (mRdStack.empty()) throw JsonOutOfRange("no JSON array is open for reading");
  const ReadFrame& top = mRdStack.back();
  const JsonValue::Array& elements = top.array->asArray();
  if (top.cursor >= elements.size())
    throw JsonOutOfRange("read at element " + std::to_string(top.cursor) + " of a JSON array of " +
                         std::to_string(elements.size()));
  return elements[top.cursor];
}

void JsonMessage::advance() { ++mRdStack.back().cursor; }

void JsonMessage::openReadArray(const JsonValue& array)
{
  array.asArray();
  mRdStack.push_back({&array, 0});
}

void JsonMessage::closeReadArray()
{
  if (mRdStack.empty()) return;
  mRdStack.pop_back();
  if (!mRdStack.empty()) advance();
}

template <class T, class Convert>
void JsonMessage::readGeneric(T& value, Convert convert)
{
  T v = convert(current());
  advance();
  value = std::move(v);
}

void JsonMessage::ReadBool(bool& value)
{
  readGeneric(value, [](const JsonValue& e) { return e.asBool(); });
}

void JsonMessage::ReadSignedShort(short& value)
{
  readGeneric(value, [](const JsonValue& e) { return static_cast<short>(static_cast<std::uint16_t>(e.integerBits())); });
}

void JsonMessage::ReadUnsignedShort(unsigned short& value)
{
  readGeneric(value, [](const JsonValue& e) { return static_cast<unsigned short>(e.integerBits()); });
}

void JsonMessage::ReadSignedInt(int& value)
{
  readGeneric(value, [](const JsonValue& e) { return low32(e); });
}

void JsonMessage::ReadUnsignedInt(unsigned int& value)
{
  readGeneric(value, [](const JsonValue& e) { return static_cast<unsigned int>(e.integerBits()); });
}

void JsonMessage::ReadSignedLong(long& value)
{
  readGeneric(value, [](const JsonValue& e) { return static_cast<long>(e.integerBits()); });
}

void JsonMessage::ReadUnsignedLong(unsigned long& value)
{
  readGeneric(value, [](const JsonValue& e) { return static_cast<unsigned long>(e.integerBits()); });
}

void JsonMessage::ReadFloat(float& value)
{
  readGeneric(value, [](const JsonValue& e) {
    const double d = e.asDouble();
    // A double beyond the float range reads as the infinity of its sign.
    return std::isfinite(d) && std::fabs(d) > FLT_MAX ? (d > 0 ? HUGE_VALF : -HUGE_VALF) : static_cast<float>(d);
  });
}

void JsonMessage::ReadDouble(double& value)
{
  readGeneric(value, [](const JsonValue& e) { return e.asDouble(); });
}

// Below an array root the read tree is reached only through the cursors,
// which never come back to an element they passed (no member look-up finds
// anything in an array): the text can be taken from the tree instead of
// copied. Below an object root a member may be opened and read again.
void JsonMessage::ReadString(std::string& value)
{
  const std::string& text = current().asString();
  if (mRdValue.kind() == JsonValue::Kind::Array)
    value = std::move(const_cast<std::string&>(text));
  else
    value = text;
  advance();
}

void JsonMessage::ReadBinary(hx::mem::MemoryAtomList& value)
{
  readGeneric(value, [](const JsonValue& e) { return JsonBinary::decode(e.asString()); });
}

std::vector<std::int32_t> JsonMessage::readIntegerGroup(std::size_t minimum)
{
  const JsonValue::Array& outer = current().asArray();
  if (outer.empty()) throw JsonOutOfRange("JSON array holds no array of integers");
  const JsonValue::Array& integers = outer.front().asArray();
  if (integers.size() < minimum)
    throw JsonOutOfRange("JSON array holds " + std::to_string(integers.size()) + " integers, not " +
                         std::to_string(minimum));
  std::vector<std::int32_t> values;
  values.reserve(integers.size());
  for (const JsonValue& v : integers) values.push_back(low32(v));
  advance();
  return values;
}

void JsonMessage::ReadPoint(hx::Point& value)
{
  const std::vector<std::int32_t> v = readIntegerGroup(2);
  value = hx::Point(v[0], v[1]);
}

void JsonMessage::ReadRect(hx::Rect& value)
{
  const std::vector<std::int32_t> v = readIntegerGroup(4);
  value = hx::Rect(v[0], v[1], wrappingAdd(v[0], v[2]), wrappingAdd(v[1], v[3]));
}

void JsonMessage::ReadRegion(hx::Region& value)
{
  const std::vector<std::int32_t> v = readIntegerGroup(0);
  hx::Rectlist rects;
  rects.reserve(v.size() / 4);
  for (std::size_t i = 0; i + 4 <= v.size(); i += 4)
    rects.emplace_back(v[i], v[i + 1], wrappingAdd(v[i], v[i + 2]), wrappingAdd(v[i + 1], v[i + 3]));
  value.SetRectsRgn(rects);
}

void JsonMessage::ReadDateTime(tm& value)
{
  value = tm{};
  std::string text;
  ReadString(text);
  value = JsonDateTime::parse(text);
}

void JsonMessage::ReadDateTime(hx::time::DateTime& value)
{
  std::string text;
  ReadString(text);
  bool ok = false;
  value = hx::time::DateTime::FromISO8601(text, ok, true);
}

// ---- structure

void JsonMessage::StartWriteCommand(WriteCommand*, AddressLabel&) {}
void JsonMessage::StopWriteCommand(WriteCommand*) {}
void JsonMessage::StartReadCommand(ReadCommand*) {}
void JsonMessage::StopReadCommand(ReadCommand*) {}

void JsonMessage::StartWriteComplexType(WriteComplexType*, const char*) { openWriteArray(); }
void JsonMessage::StopWriteComplexType(WriteComplexType*) { closeWriteArray(); }
void JsonMessage::StartReadComplexType(ReadComplexType*) { openReadArray(current()); }
void JsonMessage::StopReadComplexType(ReadComplexType*) { closeReadArray(); }

void JsonMessage::StartWritePair(WritePair*) { StartWriteComplexType(nullptr, "pair"); }
void JsonMessage::StopWritePair(WritePair*) { StopWriteComplexType(nullptr); }
void JsonMessage::StartReadPair(ReadPair*) { StartReadComplexType(nullptr); }
void JsonMessage::StopReadPair(ReadPair*) { StopReadComplexType(nullptr); }

void JsonMessage::StartWriteArray(WriteArray*, bool, const char*) { openWriteArray(); }
void JsonMessage::StopWriteArray(WriteArray*) { closeWriteArray(); }

void JsonMessage::StartReadArray(ReadArray* scope)
{
  const JsonValue& array = current();
  openReadArray(array);
  if (scope) scope->mElementCount = static_cast<std::uint32_t>(array.asArray().size());
}

void JsonMessage::StopReadArray(ReadArray*) { closeReadArray(); }

void JsonMessage::StartWriteReference(WriteReference*, const char*, const char*) {}
void JsonMessage::StopWriteReference(WriteReference*) {}

void JsonMessage::StartTryReadReference(TryReadReference* scope)
{
  if (scope) scope->mReference.clear();
}

void JsonMessage::StopTryReadReference(TryReadReference*) {}

std::string JsonMessage::ReadTypeName() { return {}; }

std::ostream& JsonMessage::operator<<(std::ostream& os) const { return os << asPrettyString(); }

hx::smart_ptr::SmartPtr<SerialScatterGather> JsonMessage::GetBinaryPackage()
{
  hx::smart_ptr::SmartPtr<SerialScatterGather> package(new SerialScatterGather);
  const std::string text = asCompactString();
  package->mXml.push_back(text.data(), static_cast<unsigned>(text.size()));
  return package;
}

bool JsonMessage::HasUnparsedCommands() const { return HasUnparsedElements(); }

bool JsonMessage::HasUnparsedElements() const
{
  return !mRdStack.empty() && mRdStack.back().cursor < mRdStack.back().array->asArray().size();
}

// ---- named members

bool JsonMessage::hasRdValue(const char* name) const { return mRdValue.find(name) != nullptr; }

void JsonMessage::ReadSignedIntFromObj(const char* name, int& value)
{
  if (const JsonValue* found = mRdValue.find(name)) value = low32(*found);
}

void JsonMessage::ReadStringFromObj(const char* name, std::string& value)
{
  if (const JsonValue* found = mRdValue.find(name)) value = found->asString();
}

void JsonMessage::StartReadVariantArrayFromObj(const char* name)
{
  if (const JsonValue* found = mRdValue.find(name)) openReadArray(*found);
}

void JsonMessage::StopReadVariantArrayFromObj()
{
  if (!mRdStack.empty()) mRdStack.pop_back();
}

std::string JsonMessage::rdValueAsCompactString(const char* name) const
{
  const JsonValue& array = member(mRdValue, name);
  array.asArray();
  return JsonWriter::write(array, JsonWriter::Style::Compact);
}

void JsonMessage::WriteSignedIntToObj(const char* name, int value)
{
  mWrValue.append(name, JsonValue(static_cast<std::int64_t>(value)));
}

void JsonMessage::WriteStringToObj(const char* name, const std::string& value)
{
  mWrValue.append(name, JsonValue(value));
}

void JsonMessage::StartWriteVariantArrayToObj(const char* name)
{
  mWrStack.push_back(&mWrValue.append(name, JsonValue::emptyArray()));
}

// ---- text

std::string JsonMessage::asCompactString() const
{
  if (!mWrAsText) return JsonWriter::write(mWrValue, JsonWriter::Style::Compact);
  std::string text;
  text.reserve(mWrTextUsed + mWrTextOpen);
  text.append(mWrText, 0, mWrTextUsed).append(mWrTextOpen, ']');
  return text;
}

std::string JsonMessage::takeCompactString()
{
  std::string text;
  if (mWrAsText) {
    if (mSpare) {
      // The thread's buffer and its room stay for the next message.
      text = asCompactString();
    } else {
      mWrText.resize(mWrTextUsed);
      mWrText.append(mWrTextOpen, ']');
      text = std::move(mWrText);
      mWrText.clear();
    }
  } else {
    text = asCompactString();
  }
  startWritingArray();
  return text;
}

std::string JsonMessage::asPrettyString() const
{
  if (!mWrAsText) return JsonWriter::write(mWrValue, JsonWriter::Style::Pretty);
  return JsonWriter::prettyOfArrays(asCompactString());
}

std::string JsonMessage::asCompactString(const char* name) const
{
  const JsonValue& array = member(mWrValue, name);
  array.asArray();
  return JsonWriter::write(array, JsonWriter::Style::Compact);
}

}  // namespace sl
