#pragma once
// application::dm::ChatToFileService ("ChatToFileService", "1.0"): writes the
// session log of one support session, in the process that owns it. It
// watches the inquiry chat and the session chat and turns each posting that
// enters either into entries of an XML document held in memory (header,
// participants, activities, files, descriptions, system information, tools,
// recordings), which reaches the file after every change of a chat that
// holds postings: printed whole when the file is new or the header changed,
// otherwise the entries added since go in over the closing tags, followed
// by them. Either way the file holds the bytes of the whole print; an
// append costs what the new entries cost, not what the log does. The first
// LOG_SESSION_START also adds the session's entry to the index of the
// folder for session logs.
//
// Every posting is handled once: the writer remembers the record keys (time,
// sender) it has handled per chat, so a posting that reaches a chat after
// later ones, with an earlier time, is still written, once, after those.
//
// Files printed whole replace the old one (a fresh file renamed over it),
// never through a link; an append goes, in one write call, into a file that
// still has the size the last write left. The index is read, extended and
// written under an advisory
// lock beside it, so that writers of several processes keep each other's
// entries; an index that does not read as XML is left as it is. A file that
// cannot be written gives an error line; the log's entries stay in memory
// and reach the file with the next write that succeeds.
//
// Thread rule: the thread that creates it (the main thread), where the
// chats' notifications arrive; no locks in the process.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/log/ChatRecord.h"
#include "xml/Document.h"

#include <boost/shared_ptr.hpp>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace application::dm {

class Chat;
class LogPaths;
class OwnerOfInquiryDescription;
class Posting;
class Session;

class ChatToFileService : public DomainObjectTraits<LocalObject>, public hx::delegate::CallBack {
public:
  static constexpr const char* cTypeName = "ChatToFileService";
  static constexpr const char* cVersion = "1.0";
  using ChatPair = std::pair<SmartPtr<Chat>, SmartPtr<Chat>>;

  ChatToFileService();
  ~ChatToFileService() override;
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  // Set by the creator in this order before onCreationDone.
  void set(const boost::shared_ptr<LogPaths>& paths);
  void set(const ChatPair& chats);
  void set(const SmartPtr<Session>& session);
  void set(const SmartPtr<OwnerOfInquiryDescription>& owner);

  SmartPtr<Chat> inquiryChat() const { return mChats.first; }
  SmartPtr<Chat> sessionChat() const { return mChats.second; }

  // Makes the log document and subscribes to both chats (the inquiry
  // chat's first); what they hold already is handled when their first
  // notification arrives.
  void onCreationDone() override;
  // Drops the subscriptions; nothing more is written.
  void onShutdownBegin() override;

private:
  using HandledKeys = std::set<ChatRecordKey, ChatRecordKeyOrder>;
  using Handler = void (ChatToFileService::*)(Posting&);
  // What a LOG posting of a number adds before its activity, and the
  // activity's type (none: no activity).
  struct LogRow {
    Handler first;
    const char* activityType;
  };
  // Null for a number that is only counted.
  static const LogRow* rowOf(long id);

  static void createRootNodes(xml::Document& document);
  static void addDeclaration(xml::Document& document);

  void onInquiryChatChanged();
  void onSessionChatChanged();
  void handleNewPostings(const SmartPtr<Chat>& chat, HandledKeys& handled, Handler handler);

  void logInquiryPosting(Posting& posting);
  void logPosting(Posting& posting);
  void createNoteEntry(Posting& posting);
  void createChatEntry(Posting& posting);
  void createDescriptionEntry(Posting& posting);
  void createSessionStartEntry(Posting& posting);
  void createParticipantAddedEntry(Posting& posting);
  void createParticipantEntry(const std::string& name, const std::string& role);
  void createActivityEntry(Posting& posting, const std::string& type);
  void createUploadStartEntry(Posting& posting);
  void createDownloadStartEntry(Posting& posting);
  void createTransferFinishEntry(Posting& posting);
  void createTransferErrorEntry(Posting& posting);
  void createSysInfoEntry(Posting& posting);
  void createToolResultEntry(Posting& posting);
  void createRecordingEntry(Posting& posting);
  void createSessionCloseEntry(Posting& posting);
  void addSessionDuration();

  bool particpantAlreadyLogged(const std::string& name) const;
  std::string getSessionId() const;
  std::string ownerName() const;
  xml::Node getOrCreateSessionNode();
  xml::Node appendSessionChild(const char* name);
  void appendAttributDetail(xml::Node node, const std::string& name, std::string value);
  void appendAttributIndex(xml::Node node, const std::string& name, std::string value);

  void writeXML_ToFile();
  // Writes the entries added since the last write over the file's closing
  // tags, and the tags after them; false when the file or the document is
  // not as last written (then it is written whole).
  bool appendNewEntries(const std::string& path);
  hx::ErrorID writeIndexFile(Posting& posting);
  void createIndexFileEntry(Posting& posting);

  SmartPtr<Session> mSession;
  ChatPair mChats;
  SmartPtr<OwnerOfInquiryDescription> mOwner;
  boost::shared_ptr<LogPaths> mPaths;
  xml::Document mLog;
  xml::Document mIndex;
  HandledKeys mHandledInquiry;
  HandledKeys mHandledSession;
  std::vector<std::string> mPendingUploads;
  std::vector<std::string> mPendingDownloads;
  bool mSessionStartHandled = false;
  // What the file holds since the last write, as far as appending needs to
  // know; a null session: the next write prints the whole document.
  struct WrittenLog {
    xml::Node session;
    std::size_t sessionAttributes = 0;
    xml::Node lastEntry;
    std::size_t tailOffset = 0;
    std::size_t size = 0;
  };
  WrittenLog mWritten;
};

}  // namespace application::dm
