#pragma once
// Scope guards of the message's Start/Stop pairs: each opens its scope when
// it is made and closes it when it ends, also when an exception leaves the
// scope. A Start that throws leaves nothing to close.
#include "presentation/Message.h"

namespace sl {

template <class Record, void (Message::*Stop)(Record*)>
class MessageScope {
public:
  MessageScope(const MessageScope&) = delete;
  MessageScope& operator=(const MessageScope&) = delete;
  ~MessageScope()
  {
    if (mOpen) (mRecord.mMessage->*Stop)(&mRecord);
  }

  Record& record() { return mRecord; }

protected:
  explicit MessageScope(Message& message) { mRecord.mMessage = &message; }
  Record mRecord;
  bool mOpen = false;  // set once the Start has returned
};

class WriteArrayScope : public MessageScope<Message::WriteArray, &Message::StopWriteArray> {
public:
  WriteArrayScope(Message& message, bool complexElements, const char* arrayTypeName) : MessageScope(message)
  {
    message.StartWriteArray(&mRecord, complexElements, arrayTypeName);
    mOpen = true;
  }
};

class ReadArrayScope : public MessageScope<Message::ReadArray, &Message::StopReadArray> {
public:
  explicit ReadArrayScope(Message& message) : MessageScope(message)
  {
    message.StartReadArray(&mRecord);
    mOpen = true;
  }
  unsigned int count() const { return mRecord.mElementCount; }
};

class WritePairScope : public MessageScope<Message::WritePair, &Message::StopWritePair> {
public:
  explicit WritePairScope(Message& message) : MessageScope(message)
  {
    message.StartWritePair(&mRecord);
    mOpen = true;
  }
};

class ReadPairScope : public MessageScope<Message::ReadPair, &Message::StopReadPair> {
public:
  explicit ReadPairScope(Message& message) : MessageScope(message)
  {
    message.StartReadPair(&mRecord);
    mOpen = true;
  }
};

class WriteComplexTypeScope : public MessageScope<Message::WriteComplexType, &Message::StopWriteComplexType> {
public:
  WriteComplexTypeScope(Message& message, const char* typeName) : MessageScope(message)
  {
    message.StartWriteComplexType(&mRecord, typeName);
    mOpen = true;
  }
};

class ReadComplexTypeScope : public MessageScope<Message::ReadComplexType, &Message::StopReadComplexType> {
public:
  explicit ReadComplexTypeScope(Message& message) : MessageScope(message)
  {
    message.StartReadComplexType(&mRecord);
    mOpen = true;
  }
};

class WriteReferenceScope : public MessageScope<Message::WriteReference, &Message::StopWriteReference> {
public:
  WriteReferenceScope(Message& message, const char* typeName, const char* objectPath) : MessageScope(message)
  {
    message.StartWriteReference(&mRecord, typeName, objectPath);
    mOpen = true;
  }
};

class TryReadReferenceScope : public MessageScope<Message::TryReadReference, &Message::StopTryReadReference> {
public:
  explicit TryReadReferenceScope(Message& message) : MessageScope(message)
  {
    message.StartTryReadReference(&mRecord);
    mOpen = true;
  }
  const std::string& reference() const { return mRecord.mReference; }
};

}  // namespace sl
