#pragma once
// sl::Message: the one abstract codec through which every typed value of the
// remote-object system is written and read. Values carry no names: they are
// written one after another and read back in the same order, and the
// structure around them (calls, structured values, pairs, arrays, references
// to remote objects) is expressed by matched Start/Stop operations, each
// taking a scope record of the matching type. Every Start is closed by its
// own Stop in reverse order, also when an exception leaves the scope;
// a Stop positions reading after the whole scope, whatever was left unread.
//
// A message is used by one thread at a time, either for writing (after
// construction or Clear) or for reading (after reset or an encoding's own
// initialisation). Nothing in it is locked. What a Read does when no value
// is left is the encoding's: the XML body leaves the destination unchanged
// and logs, the JSON encoding throws.
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"

#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <string>

namespace hx {
class Point;
class Rect;
class Region;
namespace mem {
class MemoryAtomList;
}
namespace time {
class DateTime;
}
}  // namespace hx

namespace sl {

class AddressLabel;
class TypeRepository;
class SerialScatterGather;

class Message : public hx::smart_ptr::Obj {
public:
  // Scope records. Each begins with the message it was opened on, which the
  // caller fills; the caller sets the private words to 0.
  struct WriteCommand {
    Message* mMessage = nullptr;
    std::intptr_t mPrivate = 0;
  };
  // The destructor closes the command itself.
  struct ReadCommand {
    Message* mMessage = nullptr;
    std::intptr_t mPosition = 0;
    std::string mMethodName;
    std::string mObjectReference;
    bool mIsStatic = false;
    bool mIsValid = false;
    bool mHasArguments = false;
    explicit ReadCommand(Message* message = nullptr) : mMessage(message) {}
    ~ReadCommand();
    ReadCommand(const ReadCommand&) = delete;
    ReadCommand& operator=(const ReadCommand&) = delete;
  };
  struct WriteComplexType {
    Message* mMessage = nullptr;
    std::intptr_t mPrivate = 0;
  };
  struct ReadComplexType {
    Message* mMessage = nullptr;
    std::intptr_t mPosition = 0;
  };
  struct WritePair {
    Message* mMessage = nullptr;
    std::intptr_t mPrivate = 0;
  };
  struct ReadPair {
    Message* mMessage = nullptr;
    std::intptr_t mPrivate = 0;
  };
  struct WriteArray {
    Message* mMessage = nullptr;
    std::intptr_t mPrivate = 0;
  };
  struct ReadArray {
    Message* mMessage = nullptr;
    std::intptr_t mPosition = 0;
    std::uint32_t mElementCount = 0;
    bool mComplexElements = false;
    std::string mText;
  };
  struct WriteReference {
    Message* mMessage = nullptr;
    std::intptr_t mPrivate = 0;
  };
  struct TryReadReference {
    Message* mMessage = nullptr;
    std::intptr_t mPrivate = 0;
    std::string mReference;  // empty when the next value is no reference
  };

  Message() = default;
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;

  void AssignTypeRepository(const hx::smart_ptr::SmartPtr<TypeRepository>& repository);
  const hx::smart_ptr::SmartPtr<TypeRepository>& getTypeRepository() const { return mTypeRepository; }

  // The label of the call being written, or null; not owned.
  AddressLabel* getDestinationLabel() const { return mDestinationLabel; }
  void setDestinationLabel(AddressLabel* label) { mDestinationLabel = label; }
  // How often the serialization context handed this message out for a label.
  std::int32_t getLabelCount() const { return mLabelCount; }
  void incrementLabelCount() { ++mLabelCount; }

  virtual ~Message();

  // Discards all content and makes `text` (a whole encoded message) the
  // message to be read, with no binary data.
  virtual void reset(const std::string& text) = 0;
  // Discards all content and starts an empty message for writing.
  virtual void Clear() = 0;

  virtual void WriteBool(bool value) = 0;
  virtual void WriteSignedShort(short value) = 0;
  virtual void WriteUnsignedShort(unsigned short value) = 0;
  virtual void WriteSignedInt(int value) = 0;
  virtual void WriteUnsignedInt(unsigned int value) = 0;
  virtual void WriteSignedLong(long value) = 0;
  virtual void WriteUnsignedLong(unsigned long value) = 0;
  virtual void WriteFloat(float value) = 0;
  virtual void WriteDouble(double value) = 0;
  virtual void WriteString(const std::string& value) = 0;
  virtual void WriteBinary(const hx::mem::MemoryAtomList& value) = 0;
  virtual void WritePoint(const hx::Point& value) = 0;
  virtual void WriteRect(const hx::Rect& value) = 0;
  virtual void WriteRegion(const hx::Region& value) = 0;
  virtual void WriteDateTime(const tm& value) = 0;
  virtual void WriteDateTime(const hx::time::DateTime& value) = 0;

  virtual void ReadBool(bool& value) = 0;
  virtual void ReadSignedShort(short& value) = 0;
  virtual void ReadUnsignedShort(unsigned short& value) = 0;
  virtual void ReadSignedInt(int& value) = 0;
  virtual void ReadUnsignedInt(unsigned int& value) = 0;
  virtual void ReadSignedLong(long& value) = 0;
  virtual void ReadUnsignedLong(unsigned long& value) = 0;
  virtual void ReadFloat(float& value) = 0;
  virtual void ReadDouble(double& value) = 0;
  virtual void ReadString(std::string& value) = 0;
  virtual void ReadBinary(hx::mem::MemoryAtomList& value) = 0;
  virtual void ReadPoint(hx::Point& value) = 0;
  virtual void ReadRect(hx::Rect& value) = 0;
  virtual void ReadRegion(hx::Region& value) = 0;
  virtual void ReadDateTime(tm& value) = 0;
  virtual void ReadDateTime(hx::time::DateTime& value) = 0;

  // One call, addressed by the label's object reference and method name;
  // its arguments are the values written until StopWriteCommand.
  virtual void StartWriteCommand(WriteCommand* scope, AddressLabel& label) = 0;
  virtual void StopWriteCommand(WriteCommand* scope) = 0;
  // Sets the valid flag (false when the next item is no call) and, for a
  // call, its names and flags, reading then at its first argument.
  virtual void StartReadCommand(ReadCommand* scope) = 0;
  virtual void StopReadCommand(ReadCommand* scope) = 0;

  // A structured value of the named type (a type record's XML name).
  virtual void StartWriteComplexType(WriteComplexType* scope, const char* typeName) = 0;
  virtual void StopWriteComplexType(WriteComplexType* scope) = 0;
  virtual void StartReadComplexType(ReadComplexType* scope) = 0;
  virtual void StopReadComplexType(ReadComplexType* scope) = 0;

  // Exactly two values; one element inside an array.
  virtual void StartWritePair(WritePair* scope) = 0;
  virtual void StopWritePair(WritePair* scope) = 0;
  virtual void StartReadPair(ReadPair* scope) = 0;
  virtual void StopReadPair(ReadPair* scope) = 0;

  // `complexElements` is false when every element is one plain value.
  virtual void StartWriteArray(WriteArray* scope, bool complexElements, const char* arrayTypeName) = 0;
  virtual void StopWriteArray(WriteArray* scope) = 0;
  // Fills the element count and the complex flag; the caller reads exactly
  // that many elements.
  virtual void StartReadArray(ReadArray* scope) = 0;
  virtual void StopReadArray(ReadArray* scope) = 0;

  // A reference (type name and object path) in place of an object's contents.
  virtual void StartWriteReference(WriteReference* scope, const char* typeName, const char* objectPath) = 0;
  virtual void StopWriteReference(WriteReference* scope) = 0;
  // Stores the path when the next value is a reference and consumes nothing;
  // the Stop consumes it when one was found.
  virtual void StartTryReadReference(TryReadReference* scope) = 0;
  virtual void StopTryReadReference(TryReadReference* scope) = 0;

  // The type name of the next value without consuming it; empty for an
  // encoding that keeps no type names.
  virtual std::string ReadTypeName() = 0;
  // A readable form of the whole message, for log lines.
  virtual std::ostream& operator<<(std::ostream& os) const = 0;
  // A new buffer with the encoded text and the binary data, which is moved
  // out of the message.
  virtual hx::smart_ptr::SmartPtr<SerialScatterGather> GetBinaryPackage() = 0;

private:
  AddressLabel* mDestinationLabel = nullptr;
  hx::smart_ptr::SmartPtr<TypeRepository> mTypeRepository;
  std::int32_t mLabelCount = 0;
};

}  // namespace sl
