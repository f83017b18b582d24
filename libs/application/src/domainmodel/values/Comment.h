#pragma once
// application::dm::Comment: one comment a support session asks its supporter
// for (at the start, when the first guest joins, at the end), and
// application::dm::SessionComments, the comments of a session keyed by id.
//
// Serialised form: id, timing (signed ints), name, caption, value,
// presetValue (strings), kind, reserved (signed ints), read back in the same
// order; what a message does with missing or malformed items is the
// message's. Plain values without a lock.
#include <map>
#include <string>

namespace sl {
class Message;
}

namespace application::dm {

enum SessionCommentTiming : int {
  TIMING_SESSION_START = 1,
  TIMING_FIRST_GUEST = 2,
  TIMING_SESSION_END = 3,
};

class Comment {
public:
  // The comments the settings offer when nothing else was configured.
  static constexpr int cStartId = 0;
  static constexpr int cFirstGuestId = 1;
  static constexpr int cEndId = 2;
  // Asked of the supporter in a text field.
  static constexpr int cDefaultKind = 2;

  // Every field zero or empty; reading fills it.
  Comment() = default;
  // id and caption given; name "standard" and the id; value and presetValue
  // empty; kind 2, reserved 0. The timing is left to the maker.
  Comment(int id, const std::string& caption);

  static Comment createDefaultSessionStartComment();
  static Comment createDefaultFirstGuestComment();
  static Comment createDefaultSessionEndComment();

  // The facts of a support case, recorded at the session's end: timing 3,
  // kind 4 (posted unasked, into the session chat only) and the value as
  // the preset value, ids 10 to 15.
  static constexpr int cFactKind = 4;
  static Comment createDefaultInquiryIDComment(const std::string& value);
  static Comment createDefaultInquiryClientIDComment(const std::string& value);
  static Comment createDefaultInquiryCompanyComment(const std::string& value);
  static Comment createDefaultInquiryClientNameComment(const std::string& value);
  static Comment createDefaultInquiryDescriptionTitle(const std::string& value);
  static Comment createDefaultInquiryDescriptionContent(const std::string& value);

  // Nobody answers it (kind 0 or 4): it is posted with its preset value as
  // soon as its timing comes.
  bool isInvisible() const { return kind == 0 || kind == cFactKind; }

  // All eight fields equal.
  bool operator==(const Comment& other) const = default;

  void serialize(sl::Message& message) const;
  void deserialize(sl::Message& message);

  int id = 0;
  int timing = 0;
  std::string name;
  std::string caption;
  std::string value;
  std::string presetValue;
  int kind = 0;
  int reserved = 0;
};

// Ordered by id, ascending.
class SessionComments : public std::map<int, Comment> {
public:
  using std::map<int, Comment>::map;

  // Each map these build files a comment under its own id (the first of
  // two with one id stays).
  // A new map with copies of the comments of that timing.
  SessionComments getCommentsByTiming(SessionCommentTiming timing) const;
  // Every comment of that timing goes; the others stay, under their ids.
  void removeCommentsOfTiming(SessionCommentTiming timing);
  // Takes the first invisible comment of that timing (ascending id) out of
  // the map into `comment`; false, `comment` untouched, when there is none.
  bool popInvisibleByTiming(SessionCommentTiming timing, Comment& comment);
};

}  // namespace application::dm
