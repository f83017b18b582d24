#pragma once
// A message for tests: it records every operation as a line of text and
// keeps the values written as a flat stream of tokens, which its read
// operations consume in the same order. Structures (arrays, pairs,
// structured values, references) are bracketed tokens; an array's element
// count is counted when it is read. A read that finds another kind of token
// than it expects changes nothing and is counted in mismatches().
#include "presentation/Message.h"

#include <string>
#include <vector>

namespace sl::testing {

class RecordingMessage : public Message {
public:
  // Every operation in call order, e.g. "StartWriteArray(0,sl:array[xs:int])",
  // "WriteSignedInt(5)", "StopWriteArray".
  const std::vector<std::string>& operations() const { return mOperations; }
  void clearOperations() { mOperations.clear(); }
  // Starts reading the tokens written so far from the first one.
  void rewind();
  int mismatches() const { return mMismatches; }
  // The tokens not read yet.
  std::size_t remaining() const { return mItems.size() - mCursor; }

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

private:
  enum class Token { Value, Open, Close };
  struct Item {
    Token token;
    std::string kind;  // value kind, or structure kind
    std::string text;  // value text, or type name of a structure
    std::string extra; // complex flag of an array, path of a reference
  };

  void write(const std::string& kind, const std::string& text);
  // The text of the next value of `kind`, consumed; false on a mismatch.
  bool read(const std::string& kind, std::string& text);
  void open(const std::string& kind, const std::string& name, const std::string& extra);
  void close(const std::string& kind);
  // Consumes an opening of `kind`; false (nothing consumed) otherwise.
  bool enter(const std::string& kind);
  // Moves after the close matching the innermost structure entered.
  void leave();
  std::size_t matchingClose(std::size_t open) const;
  unsigned int countElements(std::size_t open) const;

  std::vector<std::string> mOperations;
  std::vector<Item> mItems;
  std::vector<std::size_t> mEntered;  // positions of the structures being read
  std::size_t mCursor = 0;
  int mMismatches = 0;
};

}  // namespace sl::testing
