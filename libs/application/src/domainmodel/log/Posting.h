#pragma once
// application::dm::Posting ("Posting", "1.0"): one entry of a chat, a line a
// participant wrote, a session log event or a comment the session
// collected. A plain value shared by reference count; the chat makes them,
// the chat records on the server store them, the views show postingText().
//
// Serialised form, without a frame around it (so its JSON text is an array
// of seven values): version "1.0" (any accepted on reading), the type's name,
// the sender name, the raw text, the time (DateTime::toISO8601_w_MS), the
// tokens as an array of strings, the sender identity's text. The text comes
// before the time, unlike the fields below. Reading overwrites every field;
// what a message does with missing or malformed items is the message's (the
// JSON encoding throws).
//
// Texts are UTF-8 bytes, stored and shown unchanged. No lock; used on the
// thread of its holder.
#include "domainmodel/log/PostType.h"
#include "domainmodel/user/UserIdentity.h"
#include "domainmodel/values/DateTime.h"
#include "presentation/ISerializable.h"

#include <string>
#include <vector>

namespace application::dm {

// The message codecs write and read it through its ISerializable base (a
// reference-counted object), under the record named "anonymous".
class Posting : public sl::ISerializable {
public:
  static constexpr const char* cTypeName = "Posting";
  static constexpr const char* cVersion = "1.0";

  Posting() = default;
  ~Posting() override;
  virtual std::string getType() const { return cTypeName; }
  virtual std::string getVersion() const { return cVersion; }

  // What a view shows: for CHAT and COMMENT the text with the tokens merged
  // in; for LOG the text of the event numbered by the last token, merged
  // with all tokens (the empty text when there is no token); for any other
  // type the empty text.
  std::string postingText() const;
  void setPostingText(const std::string& raw) { text = raw; }

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;

  // The name shown with the posting: a writer's display name, or what the
  // poster gives ("System" for log events).
  std::string senderName;
  PostType type = UNKNOWN;
  // Server time of the posting; the chat keeps them strictly increasing.
  DateTime time;
  // Values of the text's markers; the chat's postings end with the log
  // event's number in decimal, "-1" for all but LOG postings.
  std::vector<std::string> tokens;
  // The writing user for CHAT postings, else empty.
  UserIdentity senderIdentity;
  // The raw text with its markers; empty for LOG postings.
  std::string text;
};

// Equal times to the millisecond, displayed texts and sender names; type,
// tokens and identity count only through the displayed text.
bool operator==(const Posting& a, const Posting& b);

}  // namespace application::dm
