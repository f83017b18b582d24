#include "RecordingMessage.h"

#include <ostream>
#include <sstream>

namespace sl::testing {

namespace {

template <class T>
std::string numberText(T value)
{
  std::ostringstream os;
  os << value;
  return os.str();
}

template <class T>
void parse(const std::string& text, T& value)
{
  std::istringstream is(text);
  is >> value;
}

}  // namespace

void RecordingMessage::rewind()
{
  mCursor = 0;
  mEntered.clear();
}

void RecordingMessage::reset(const std::string&)
{
  mItems.clear();
  rewind();
  mOperations.push_back("reset");
}

void RecordingMessage::Clear()
{
  mItems.clear();
  rewind();
  mOperations.push_back("Clear");
}

void RecordingMessage::write(const std::string& kind, const std::string& text)
{
  mItems.push_back({Token::Value, kind, text, {}});
  mOperations.push_back("Write" + kind + "(" + text + ")");
}

bool RecordingMessage::read(const std::string& kind, std::string& text)
{
  mOperations.push_back("Read" + kind);
  if (mCursor >= mItems.size() || mItems[mCursor].token != Token::Value || mItems[mCursor].kind != kind) {
    ++mMismatches;
    return false;
  }
  text = mItems[mCursor++].text;
  return true;
}

void RecordingMessage::open(const std::string& kind, const std::string& name, const std::string& extra)
{
  mItems.push_back({Token::Open, kind, name, extra});
}

void RecordingMessage::close(const std::string& kind) { mItems.push_back({Token::Close, kind, {}, {}}); }

bool RecordingMessage::enter(const std::string& kind)
{
  if (mCursor >= mItems.size() || mItems[mCursor].token != Token::Open || mItems[mCursor].kind != kind) {
    ++mMismatches;
    mEntered.push_back(mItems.size());  // leaving it later changes nothing
    return false;
  }
  mEntered.push_back(mCursor);
  ++mCursor;
  return true;
}

std::size_t RecordingMessage::matchingClose(std::size_t open) const
{
  int depth = 0;
  for (std::size_t i = open; i < mItems.size(); ++i) {
    if (mItems[i].token == Token::Open) ++depth;
    if (mItems[i].token == Token::Close && --depth == 0) return i;
  }
  return mItems.size();
}

void RecordingMessage::leave()
{
  if (mEntered.empty()) {
    ++mMismatches;
    return;
  }
  const std::size_t open = mEntered.back();
  mEntered.pop_back();
  if (open >= mItems.size()) return;
  mCursor = matchingClose(open) + 1;
}

unsigned int RecordingMessage::countElements(std::size_t open) const
{
  unsigned int count = 0;
  int depth = 0;
  for (std::size_t i = open + 1; i < mItems.size(); ++i) {
    const Item& item = mItems[i];
    if (item.token == Token::Close) {
      if (depth == 0) break;
      --depth;
      continue;
    }
    if (depth == 0) ++count;
    if (item.token == Token::Open) ++depth;
  }
  return count;
}

void RecordingMessage::WriteBool(bool value) { write("Bool", value ? "1" : "0"); }
void RecordingMessage::WriteSignedShort(short value) { write("SignedShort", numberText(value)); }
void RecordingMessage::WriteUnsignedShort(unsigned short value) { write("UnsignedShort", numberText(value)); }
void RecordingMessage::WriteSignedInt(int value) { write("SignedInt", numberText(value)); }
void RecordingMessage::WriteUnsignedInt(unsigned int value) { write("UnsignedInt", numberText(value)); }
void RecordingMessage::WriteSignedLong(long value) { write("SignedLong", numberText(value)); }
void RecordingMessage::WriteUnsignedLong(unsigned long value) { write("UnsignedLong", numberText(value)); }
void RecordingMessage::WriteFloat(float value) { write("Float", numberText(value)); }
void RecordingMessage::WriteDouble(double value) { write("Double", numberText(value)); }
void RecordingMessage::WriteString(const std::string& value) { write("String", value); }
void RecordingMessage::WriteBinary(const hx::mem::MemoryAtomList&) { write("Binary", ""); }
void RecordingMessage::WritePoint(const hx::Point&) { write("Point", ""); }
void RecordingMessage::WriteRect(const hx::Rect&) { write("Rect", ""); }
void RecordingMessage::WriteRegion(const hx::Region&) { write("Region", ""); }
void RecordingMessage::WriteDateTime(const tm&) { write("Tm", ""); }
void RecordingMessage::WriteDateTime(const hx::time::DateTime&) { write("DateTime", ""); }

void RecordingMessage::ReadBool(bool& value)
{
  std::string text;
  if (read("Bool", text)) value = text == "1";
}

#define SL_RECORDING_READ(Name, Type) \
  void RecordingMessage::Read##Name(Type& value) \
  { \
    std::string text; \
    if (read(#Name, text)) parse(text, value); \
  }

SL_RECORDING_READ(SignedShort, short)
SL_RECORDING_READ(UnsignedShort, unsigned short)
SL_RECORDING_READ(SignedInt, int)
SL_RECORDING_READ(UnsignedInt, unsigned int)
SL_RECORDING_READ(SignedLong, long)
SL_RECORDING_READ(UnsignedLong, unsigned long)
SL_RECORDING_READ(Float, float)
SL_RECORDING_READ(Double, double)
#undef SL_RECORDING_READ

void RecordingMessage::ReadString(std::string& value)
{
  std::string text;
  if (read("String", text)) value = text;
}

// Values the recording keeps no content of: the read only consumes them.
#define SL_RECORDING_SKIP(Name, Kind, Type) \
  void RecordingMessage::Read##Name(Type&) \
  { \
    std::string text; \
    read(Kind, text); \
  }

SL_RECORDING_SKIP(Binary, "Binary", hx::mem::MemoryAtomList)
SL_RECORDING_SKIP(Point, "Point", hx::Point)
SL_RECORDING_SKIP(Rect, "Rect", hx::Rect)
SL_RECORDING_SKIP(Region, "Region", hx::Region)
SL_RECORDING_SKIP(DateTime, "Tm", tm)
SL_RECORDING_SKIP(DateTime, "DateTime", hx::time::DateTime)
#undef SL_RECORDING_SKIP

void RecordingMessage::StartWriteCommand(WriteCommand*, AddressLabel&) { mOperations.push_back("StartWriteCommand"); }
void RecordingMessage::StopWriteCommand(WriteCommand*) { mOperations.push_back("StopWriteCommand"); }

void RecordingMessage::StartReadCommand(ReadCommand* scope)
{
  mOperations.push_back("StartReadCommand");
  scope->mIsValid = false;
  scope->mIsStatic = false;
}

void RecordingMessage::StopReadCommand(ReadCommand*) { mOperations.push_back("StopReadCommand"); }

void RecordingMessage::StartWriteComplexType(WriteComplexType*, const char* typeName)
{
  mOperations.push_back(std::string("StartWriteComplexType(") + typeName + ")");
  open("Complex", typeName, {});
}

void RecordingMessage::StopWriteComplexType(WriteComplexType*)
{
  mOperations.push_back("StopWriteComplexType");
  close("Complex");
}

void RecordingMessage::StartReadComplexType(ReadComplexType*)
{
  mOperations.push_back("StartReadComplexType");
  enter("Complex");
}

void RecordingMessage::StopReadComplexType(ReadComplexType*)
{
  mOperations.push_back("StopReadComplexType");
  leave();
}

void RecordingMessage::StartWritePair(WritePair*)
{
  mOperations.push_back("StartWritePair");
  open("Pair", {}, {});
}

void RecordingMessage::StopWritePair(WritePair*)
{
  mOperations.push_back("StopWritePair");
  close("Pair");
}

void RecordingMessage::StartReadPair(ReadPair*)
{
  mOperations.push_back("StartReadPair");
  enter("Pair");
}

void RecordingMessage::StopReadPair(ReadPair*)
{
  mOperations.push_back("StopReadPair");
  leave();
}

void RecordingMessage::StartWriteArray(WriteArray*, bool complexElements, const char* arrayTypeName)
{
  mOperations.push_back(std::string("StartWriteArray(") + (complexElements ? "1" : "0") + "," + arrayTypeName + ")");
  open("Array", arrayTypeName, complexElements ? "1" : "0");
}

void RecordingMessage::StopWriteArray(WriteArray*)
{
  mOperations.push_back("StopWriteArray");
  close("Array");
}

void RecordingMessage::StartReadArray(ReadArray* scope)
{
  mOperations.push_back("StartReadArray");
  const std::size_t at = mCursor;
  if (enter("Array")) {
    scope->mElementCount = countElements(at);
    scope->mComplexElements = mItems[at].extra == "1";
  } else {
    scope->mElementCount = 0;
  }
}

void RecordingMessage::StopReadArray(ReadArray*)
{
  mOperations.push_back("StopReadArray");
  leave();
}

void RecordingMessage::StartWriteReference(WriteReference*, const char* typeName, const char* objectPath)
{
  mOperations.push_back(std::string("StartWriteReference(") + typeName + "," + objectPath + ")");
  open("Reference", typeName, objectPath);
}

void RecordingMessage::StopWriteReference(WriteReference*)
{
  mOperations.push_back("StopWriteReference");
  close("Reference");
}

void RecordingMessage::StartTryReadReference(TryReadReference* scope)
{
  mOperations.push_back("StartTryReadReference");
  scope->mReference.clear();
  if (mCursor < mItems.size() && mItems[mCursor].token == Token::Open && mItems[mCursor].kind == "Reference") {
    scope->mReference = mItems[mCursor].extra;
    scope->mPrivate = 1;
  }
}

void RecordingMessage::StopTryReadReference(TryReadReference* scope)
{
  mOperations.push_back("StopTryReadReference");
  if (scope->mPrivate == 1) mCursor = matchingClose(mCursor) + 1;
}

std::string RecordingMessage::ReadTypeName()
{
  mOperations.push_back("ReadTypeName");
  if (mCursor < mItems.size() && mItems[mCursor].token == Token::Open) return mItems[mCursor].text;
  return {};
}

std::ostream& RecordingMessage::operator<<(std::ostream& os) const
{
  for (const std::string& operation : mOperations) os << operation << '\n';
  return os;
}

hx::smart_ptr::SmartPtr<SerialScatterGather> RecordingMessage::GetBinaryPackage() { return {}; }

}  // namespace sl::testing
