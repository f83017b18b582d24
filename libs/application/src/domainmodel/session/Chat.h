#pragma once
// application::dm::Chat ("Chat", "1.0"): the ordered postings that the
// participants of a support case see (typed lines, comments, log events), as
// a local object of each process that shows or writes the chat. Its change
// signal fires when a posting enters this process's copy. The implementation
// is ChatImpl; the chat factory makes and finds chats.
//
// Thread rule: the thread that creates it (the main thread); no locks.
#include "domainmodel/DomainObject.h"
#include "domainmodel/log/ChatRecord.h"
#include "domainmodel/log/LogEvent.h"
#include "domainmodel/user/UserIdentity.h"
#include "domainmodel/values/Comment.h"

#include <string>

namespace application::dm {

class Chat : public DomainObjectTraits<LocalObject> {
public:
  static constexpr const char* cTypeName = "Chat";
  static constexpr const char* cVersion = "1.0";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  // A LOG posting of the event by `author`, sent to every participant.
  virtual void postLog(const std::string& author, const LogEvent& event) = 0;
  // A CHAT posting of `text` by `author`, sent to every participant.
  virtual void postChat(const std::string& author, const UserIdentity& identity, const std::string& text) = 0;
  // A COMMENT posting of the comment, kept in this process only.
  virtual void postComment(const std::string& author, const Comment& comment) = 0;
  // A LOG posting of the event, kept in this process only.
  virtual void postToLocalOnly(const std::string& author, const LogEvent& event) = 0;
  // Takes every posting of the record into this process's copy and onto
  // the server's record, without announcing them to the participants.
  virtual void setChatRecord(const ChatRecord& record) = 0;
  // Every posting known: the server's record, completed from this process's
  // copy where the server has no posting under a key.
  virtual ChatRecord getChatRecord() const = 0;
  virtual std::string identity() const = 0;
};

}  // namespace application::dm
