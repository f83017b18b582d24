#pragma once
// sl::XmlMessage: the XML encoding of sl::Message that the binary RPC
// channel carries. Calls are "Cmd" elements ("ref", "foo", "isStatic") under
// the root "Msg", values are "Val" elements ("type", "val", "isComplex",
// "isRef", "arraySize"); the elements of a scalar array are joined into the
// array element's text ("," between numbers, "#quot;" between strings, "#"
// and "\" escaped by "\"). The bytes of binary values travel apart, in the
// binary appendix after the text, in the order they were written.
//
// Written after construction or Clear, read after reset or Initialize;
// used by one thread at a time, nothing locked.
//
// Bad input: a text that does not parse (also one nested deeper than the
// XML wrapper's bound) logs "Could not parse " and reads as holding no call.
// A read with no value left logs two lines and leaves its destination
// unchanged. An "arraySize" above what the array element can hold is cut to
// that and logged once. A binary length beyond the appendix takes nothing,
// leaves the destination unchanged, logs and clears good().
#include "mem/MemoryAtomList.h"
#include "presentation/Message.h"
#include "xml/Document.h"
#include "xml/Node.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sl {

namespace xml_schema2 {
extern const char* const gMessageRoot;
extern const char* const gCommandElement;
extern const char* const gCommandReference;
extern const char* const gCommandMethod;
extern const char* const gCommandIsStatic;
extern const char* const gArgument;
extern const char* const gArgumentVal;
extern const char* const gArgumentType;
extern const char* const gArgumentTypeDefaultValue;
extern const char* const gArgumentIsComplex;
extern const char* const gArgumentIsDataReference;
extern const char* const gArgumentArraySize;
extern const char* const gStringSeparator;
}  // namespace xml_schema2

class XmlMessage : public Message {
public:
  XmlMessage();
  ~XmlMessage() override;

  void reset(const std::string& text) override;
  void Clear() override;

  void WriteBool(bool value) override;
  void WriteSignedShort(short value) override;
  void WriteUnsignedShort(unsigned short value) override;
  void WriteSignedInt(int value) override;
  void WriteUnsignedInt(unsigned int value) override;
  void WriteSignedLong(long value) override;
  void WriteUnsignedLong(unsigned long value) override;
  void WriteFloat(float value) override;
  void WriteDouble(double value) override;
  void WriteString(const std::string& value) override;
  void WriteBinary(const hx::mem::MemoryAtomList& value) override;
  void WritePoint(const hx::Point& value) override;
  void WriteRect(const hx::Rect& value) override;
  void WriteRegion(const hx::Region& value) override;
  void WriteDateTime(const tm& value) override;
  void WriteDateTime(const hx::time::DateTime& value) override;

  void ReadBool(bool& value) override;
  void ReadSignedShort(short& value) override;
  void ReadUnsignedShort(unsigned short& value) override;
  void ReadSignedInt(int& value) override;
  void ReadUnsignedInt(unsigned int& value) override;
  void ReadSignedLong(long& value) override;
  void ReadUnsignedLong(unsigned long& value) override;
  void ReadFloat(float& value) override;
  void ReadDouble(double& value) override;
  void ReadString(std::string& value) override;
  void ReadBinary(hx::mem::MemoryAtomList& value) override;
  void ReadPoint(hx::Point& value) override;
  void ReadRect(hx::Rect& value) override;
  void ReadRegion(hx::Region& value) override;
  void ReadDateTime(tm& value) override;
  void ReadDateTime(hx::time::DateTime& value) override;

  void StartWriteCommand(WriteCommand* scope, AddressLabel& label) override;
  void StopWriteCommand(WriteCommand* scope) override;
  void StartReadCommand(ReadCommand* scope) override;
  void StopReadCommand(ReadCommand* scope) override;
  void StartWriteComplexType(WriteComplexType* scope, const char* typeName) override;
  void StopWriteComplexType(WriteComplexType* scope) override;
  void StartReadComplexType(ReadComplexType* scope) override;
  void StopReadComplexType(ReadComplexType* scope) override;
  void StartWritePair(WritePair* scope) override;
  void StopWritePair(WritePair* scope) override;
  void StartReadPair(ReadPair* scope) override;
  void StopReadPair(ReadPair* scope) override;
  void StartWriteArray(WriteArray* scope, bool complexElements, const char* arrayTypeName) override;
  void StopWriteArray(WriteArray* scope) override;
  void StartReadArray(ReadArray* scope) override;
  void StopReadArray(ReadArray* scope) override;
  void StartWriteReference(WriteReference* scope, const char* typeName, const char* objectPath) override;
  void StopWriteReference(WriteReference* scope) override;
  void StartTryReadReference(TryReadReference* scope) override;
  void StopTryReadReference(TryReadReference* scope) override;

  std::string ReadTypeName() override;
  std::ostream& operator<<(std::ostream& os) const override;
  hx::smart_ptr::SmartPtr<SerialScatterGather> GetBinaryPackage() override;

  // Reading from a received buffer: its XML part and binary part.
  virtual void Initialize(const SerialScatterGather& package, const hx::smart_ptr::SmartPtr<TypeRepository>& repository);
  virtual void Initialize(const hx::mem::MemoryAtomList& xml, const hx::mem::MemoryAtomList& binary,
                          const hx::smart_ptr::SmartPtr<TypeRepository>& repository);
  // Reading from a zero-terminated text and a binary appendix (shared, not consumed).
  void Initialize(const char* text, const hx::mem::MemoryAtomList& binary);
  // True while the read cursor is a "Cmd" element.
  bool HasUnparsedCommands() const;
  // False once the text did not parse or a binary length passed the appendix.
  bool good() const { return mGood; }

  // Every value goes through these. `text` must live as long as the
  // document (a text of its pool or a constant) unless a scalar array is
  // being written. ReadXmlValue gives null when no value is left.
  void WriteXmlValue(const char* type, const char* text, const char* separator);
  const char* ReadXmlValue(const char** type, const char* separator);

private:
  // Parses mParsed in place and sets the read state up over it.
  void parseHeld(const hx::mem::MemoryAtomList& binary);
  // Leaves the binary appendix as a new, empty list.
  void emptyBinary();
  // The package handed out last, set up as a new one, when nobody else
  // holds it any more; else null.
  hx::smart_ptr::SmartPtr<SerialScatterGather> reusablePackage();
  void openLevel();
  void closeLevel();
  xml::Node newValueElement(const char* type);
  void writeNumber(const char* type, long long value);
  void writeFloating(const char* type, double value);
  // A structured value of the type holding one scalar array of ints
  // (points, rectangles, regions).
  void writeIntArrayValue(const char* typeName, const std::int32_t* values, std::size_t count);
  void writeRects(const char* typeName, const std::vector<hx::Rect>& rects);
  template <class Body>
  void readIntArrayValue(Body body);
  bool readInts(int* values, std::size_t count);
  void logMissingValue() const;

  bool mCopyTypeNames = true;
  xml::Document mDocument;
  xml::Node mRoot;
  xml::Node mCurrent;
  hx::mem::MemoryAtomList mBinary;
  xml::Node mCursor;
  xml::Node mLastRead;
  std::uint32_t mReadCount = 0;
  // One counter per open scope level, growing with the nesting.
  std::vector<std::int32_t> mCounters;
  std::int32_t mDepth = 0;
  bool mScalarWrite = false;
  // The text of the scalar array being written (a vector: its appends are
  // inlined, a string's are library calls, and it takes one per value).
  std::vector<char> mScalarText;
  bool mScalarRead = false;
  const char* mReadPosition = nullptr;
  std::string mLastValue;
  std::string mJoinedText;
  // The copy of the received text that the parser works in, kept for reuse
  // of its capacity.
  std::string mParsed;
  // The printed text, kept for reuse of its capacity.
  std::string mPrinted;
  // The package handed out last (when it carried no binary appendix and was
  // not the message's first): once its receiver drops it, the next message
  // travels in it instead of in a package and two lists taken from the
  // pools anew.
  hx::smart_ptr::SmartPtr<SerialScatterGather> mKeptPackage;
  // Whether a package was handed out before.
  bool mHandedOut = false;
  bool mGood = true;
};

}  // namespace sl
