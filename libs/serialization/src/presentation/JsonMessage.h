#pragma once
// sl::JsonMessage: the JSON encoding of the message interface, and the
// program's one tool for building and reading JSON texts (JSON-RPC, the
// key/value store's values, the server's documents).
//
// Values written through the interface are appended, in order, to the
// current write array of a write tree; a text given to reset is parsed into
// a separate read tree, whose values are read back in the same order from
// the current read array at its cursor. Structured values, pairs and arrays
// are nested JSON arrays (a point is [[x,y]], a pair ["k",7]); calls and
// references to remote objects leave no trace, and no reference is ever
// found on reading. Unsigned values are written as the signed numbers of
// their bits (4294967295 as -1) and read back from either form.
//
// Beyond the interface: named members of a root object (resetToObj and the
// *ToObj / *FromObj operations, lookups taking the first member of a name)
// and the text of the write tree, compact or indented.
//
// Bad input: every Read and lookup throws, and moves no cursor when it does:
// sl::JsonTypeError for an element, member or root of another kind than
// asked for, sl::JsonOutOfRange for a read at or past the end of the current
// array, with no array open, or of a member that is not there, and
// sl::JsonDecodeError for a binary value that does not decode. A text that
// is not JSON leaves a null read root and no open array, so the next read
// fails. Writing with no array open (after more Stops than Starts) throws
// sl::JsonOutOfRange; a Stop with nothing open does nothing.
//
// While the write root is an array (after construction, Clear and
// resetToArray) the values are written straight into its compact text, the
// arrays still open left unclosed; the object root of resetToObj is built as
// a tree. Both give the same texts. A real with no JSON form (NaN, an
// infinity) is logged once per write root.
//
// Used by one thread at a time; holds no lock. Binary values use the
// calling thread's own compression state.
#include "presentation/JsonValue.h"
#include "presentation/Message.h"

#include <boost/container/small_vector.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace sl {

class JsonMessage : public Message {
public:
  // Writes into an empty root array; nothing to read.
  JsonMessage();
  // Copies both trees (and the type repository and destination label); the
  // copy goes on reading and writing at the same positions in its own trees.
  JsonMessage(const JsonMessage& other);
  JsonMessage& operator=(const JsonMessage&) = delete;
  ~JsonMessage() override;

  // Parses the text into the read tree (the first JSON value in it; what
  // follows is ignored) and opens its root for reading when it is an array.
  // Reports nothing; the write side is left as it is.
  void reset(const std::string& text) override;
  // Same as resetToArray; the destination label is kept.
  void Clear() override;
  // The write root becomes an empty array, open for writing; the read side
  // closes its arrays but keeps its tree.
  void resetToArray();
  // The write root becomes the object {"Msg":[]}, with the "Msg" array open
  // for writing; the read side as for resetToArray.
  void resetToObj();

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
  // The block deflated and in Base64 (see JsonBinary).
  void WriteBinary(const hx::mem::MemoryAtomList& value) override;
  // [[x,y]]
  void WritePoint(const hx::Point& value) override;
  // [[left,top,width,height]]; an empty rectangle has width and height 0.
  void WriteRect(const hx::Rect& value) override;
  // One flat array of left, top, width, height per rectangle of the region.
  void WriteRegion(const hx::Region& value) override;
  // The text of JsonDateTime::format.
  void WriteDateTime(const tm& value) override;
  // hx::time::DateTime::ToISO8601(false).
  void WriteDateTime(const hx::time::DateTime& value) override;

  void ReadBool(bool& value) override;
  // Integers of either kind give the low bits of their 64-bit value.
  void ReadSignedShort(short& value) override;
  void ReadUnsignedShort(unsigned short& value) override;
  void ReadSignedInt(int& value) override;
  void ReadUnsignedInt(unsigned int& value) override;
  void ReadSignedLong(long& value) override;
  void ReadUnsignedLong(unsigned long& value) override;
  // An integer or a real.
  void ReadFloat(float& value) override;
  void ReadDouble(double& value) override;
  void ReadString(std::string& value) override;
  void ReadBinary(hx::mem::MemoryAtomList& value) override;
  // An array holding one array of integers: two for a point, four (left,
  // top, width, height) for a rectangle, groups of four for a region, whose
  // incomplete last group is ignored.
  void ReadPoint(hx::Point& value) override;
  void ReadRect(hx::Rect& value) override;
  void ReadRegion(hx::Region& value) override;
  // The text of JsonDateTime::parse; the fields are zeroed first.
  void ReadDateTime(tm& value) override;
  // hx::time::DateTime::FromISO8601 with reporting; a text it cannot read
  // gives {0, 0}.
  void ReadDateTime(hx::time::DateTime& value) override;

  // Calls are not carried: these do nothing, and the command record is
  // left untouched.
  void StartWriteCommand(WriteCommand* scope, AddressLabel& label) override;
  void StopWriteCommand(WriteCommand* scope) override;
  void StartReadCommand(ReadCommand* scope) override;
  void StopReadCommand(ReadCommand* scope) override;

  // Start appends an empty array and opens it (the type name is not
  // written); Stop closes it.
  void StartWriteComplexType(WriteComplexType* scope, const char* typeName) override;
  void StopWriteComplexType(WriteComplexType* scope) override;
  // Start opens the array at the cursor (throws for another kind); Stop
  // closes it and moves the parent's cursor past it.
  void StartReadComplexType(ReadComplexType* scope) override;
  void StopReadComplexType(ReadComplexType* scope) override;

  // A pair is a two-element array.
  void StartWritePair(WritePair* scope) override;
  void StopWritePair(WritePair* scope) override;
  void StartReadPair(ReadPair* scope) override;
  void StopReadPair(ReadPair* scope) override;

  // As the structured values; the flag, the type name and the count are not
  // written. Reading fills the record's element count.
  void StartWriteArray(WriteArray* scope, bool complexElements, const char* arrayTypeName) override;
  void StopWriteArray(WriteArray* scope) override;
  void StartReadArray(ReadArray* scope) override;
  void StopReadArray(ReadArray* scope) override;

  // A reference writes nothing; reading never finds one (the record's
  // reference is emptied).
  void StartWriteReference(WriteReference* scope, const char* typeName, const char* objectPath) override;
  void StopWriteReference(WriteReference* scope) override;
  void StartTryReadReference(TryReadReference* scope) override;
  void StopTryReadReference(TryReadReference* scope) override;

  // Always empty: JSON keeps no type names.
  std::string ReadTypeName() override;
  // asPrettyString().
  std::ostream& operator<<(std::ostream& os) const override;
  // A new serial buffer holding asCompactString() (no terminator) in its
  // text part; its binary part stays empty.
  hx::smart_ptr::SmartPtr<SerialScatterGather> GetBinaryPackage() override;

  // Both: whether the current read array has elements left at its cursor
  // (false with no array open).
  bool HasUnparsedCommands() const;
  bool HasUnparsedElements() const;

  // Lookups in the read root, which must be an object (else
  // sl::JsonTypeError); each takes the first member of the name.
  bool hasRdValue(const char* name) const;
  // An absent member leaves the output unchanged; a member of another kind
  // throws sl::JsonTypeError.
  void ReadSignedIntFromObj(const char* name, int& value);
  void ReadStringFromObj(const char* name, std::string& value);
  // Opens the member's array for the plain Reads; an absent member opens
  // nothing.
  void StartReadVariantArrayFromObj(const char* name);
  // Closes the array opened last, moving no cursor.
  void StopReadVariantArrayFromObj();
  // The member's array as compact text; sl::JsonOutOfRange when absent.
  std::string rdValueAsCompactString(const char* name) const;

  // Members appended to the write root, which must be an object (after
  // resetToObj; else sl::JsonTypeError). A repeated name is appended again.
  void WriteSignedIntToObj(const char* name, int value);
  void WriteStringToObj(const char* name, const std::string& value);
  // Appends a member holding an empty array and opens that array for the
  // plain Writes, until the write side is reset.
  void StartWriteVariantArrayToObj(const char* name);

  // The write tree as one line of JSON.
  std::string asCompactString() const;
  // The same text, taken out of the message (copied out, to a string of its
  // own size, when the message writes in its thread's kept buffer); the
  // write side is then empty, as after Clear(), and the read side as it was.
  std::string takeCompactString();
  // The write tree indented, for log lines.
  std::string asPrettyString() const;
  // The write root's member of that name, which must be an array, as compact
  // text; sl::JsonOutOfRange when absent.
  std::string asCompactString(const char* name) const;

private:
  // The write root becomes an empty array, open for writing, with nothing
  // of the last text kept; the read side is left alone.
  void startWritingArray();
  struct ReadFrame {
    const JsonValue* array;
    std::uint32_t cursor;
  };

  JsonValue& append(JsonValue value);
  // The write root as text: room for `size` more bytes at the end of the
  // text, where the next bytes go.
  char* textRoom(std::size_t size);
  void growTextRoom(std::size_t size);
  // The text back to its opening bracket, the room kept.
  void restartText();
  // The text now ends at `end`, a place in that room.
  void textEndsAt(const char* end) { mWrTextUsed = static_cast<std::size_t>(end - mWrText.data()); }
  // The separator before a new element of the current write array, in
  // room for it and `size` bytes more (throws when no array is open); where
  // the element goes.
  char* beginTextElement(std::size_t size);
  [[noreturn]] static void throwNoWriteArray();
  void writeInteger(std::int64_t value);
  void writeReal(double value);
  void openWriteArray();
  void closeWriteArray();
  // The element at the cursor; throws when there is none.
  const JsonValue& current() const;
  void advance();
  // Converts the element at the cursor; only when that succeeds is the
  // cursor moved and the destination written.
  template <class T, class Convert>
  void readGeneric(T& value, Convert convert);
  void openReadArray(const JsonValue& array);
  void closeReadArray();
  // The integers of the array held by the element at the cursor, which is
  // then passed; at least `minimum` of them.
  std::vector<std::int32_t> readIntegerGroup(std::size_t minimum);
  void writeIntegerGroup(const std::int32_t* values, std::size_t count);

  // Whether the write root is the text below (an array root) or mWrValue (an
  // object root); mWrValue is then an empty array, which refuses the
  // member operations as an array root must.
  bool mWrAsText = true;
  // The text is the first mWrTextUsed bytes; the rest of the string is room
  // written over as the text grows (its bytes are left from earlier texts),
  // so that a byte or a string goes in without asking the string to grow.
  std::string mWrText = "[";
  std::size_t mWrTextUsed = 1;
  // The thread's spare write buffer, when this message holds it (see the
  // source); null otherwise.
  struct SpareText;
  SpareText* mSpare = nullptr;
  std::uint32_t mWrTextOpen = 1;  // arrays of mWrText not closed yet
  // Whether the next element of mWrText is the first of its array (no
  // comma before it): kept, rather than read back from the text, since a
  // byte just written costs a wait when loaded again at once.
  bool mWrTextFirst = true;
  bool mNonFiniteLogged = false;
  JsonValue mWrValue;
  JsonValue mRdValue;
  std::vector<JsonValue*> mWrStack;  // the open arrays of the tree root
  // The open read arrays. A stored record is read through a message of its
  // own, a few arrays deep: those frames need no allocation.
  boost::container::small_vector<ReadFrame, 4> mRdStack;
};

}  // namespace sl
