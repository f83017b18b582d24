#pragma once
// application::dm::ChatRecord ("ChatRecord", "1.0"): the postings of one
// chat, keyed by (time, sender name) and so listed in time order; keys order
// by milliseconds, then by sender name byte by byte. Two postings of one
// sender in the same millisecond share a key, and only one stays.
//
// Serialised form: the complex type "ChatRecord" holding the version "1.0"
// (any accepted on reading) and the map through the generic dictionary
// codec ("sl:dict[...]": per entry in key order a pair of the key, itself a
// pair of the time text and the sender name, and the posting or a null
// reference). Reading empties the map first; of two entries with equal keys
// the first one read stays.
//
// A value; a copy shares the postings' entries with the record it was made
// from until one of them changes (ChatRecordMap), so copying a record and
// dropping the copy cost the same for a record of any size. No lock: one
// record is used on the thread of its holder; copies may go to other threads.
#include "domainmodel/log/ChatRecordMap.h"
#include "presentation/ISerializable.h"

#include <string>

namespace application::dm {

// The message codecs write and read it through its ISerializable base.
class ChatRecord : public ChatRecordMap, public sl::ISerializable {
public:
  static constexpr const char* cTypeName = "ChatRecord";
  static constexpr const char* cVersion = "1.0";

  ChatRecord() = default;
  ChatRecord(const ChatRecord&) = default;
  ChatRecord& operator=(const ChatRecord&) = default;
  ~ChatRecord() override;

  virtual std::string getType() const { return cTypeName; }
  virtual std::string getVersion() const { return cVersion; }

  // The key a posting is entered under: its time and its sender name.
  static ChatRecordKey keyOf(const Posting& posting) { return ChatRecordKey(posting.time, posting.senderName); }

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;
};

}  // namespace application::dm
