#include "domainmodel/log/ChatToFileService.h"

#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/LogID.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/log/Posting.h"
#include "domainmodel/log/unix/AtomicFile.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/Session.h"
#include "log/FullLog.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <map>

namespace application::dm {
namespace {

const char* const kLogSource = "libs/application/src/domainmodel/log/ChatToFileService";

const char* const cVersionAttributeName = "version";
const char* const cEncodingAttributeName = "encoding";
const char* const cLangAttributeName = "lang";
const char* const cHostNameAttributeName = "HostName";
const char* const cStartTimeAttributeName = "StartTime";
const char* const cSessionIdAttributeName = "SessionID";
const char* const cStartTimeZoneOffsetAttributeName = "StartTimeZoneOffset";
const char* const cSessionLinkAttributeName = "SessionLink";
const char* const cDurationAttributeName = "Duration";
const char* const cUserNameAttributeName = "UserName";
const char* const cSysInfoLinkAttributeName = "SysInfoLink";
const char* const cLinkAttributeName = "Link";
const char* const cRecordingMovieAttributeName = "Movie";
const char* const cRecordingFileSizeAttributeName = "Size";
const char* const cNameAttributeName = "Name";
const char* const cRoleAttributeName = "Role";
const char* const cSenderAttributeName = "Sender";
const char* const cReceiverAttributeName = "Receiver";
const char* const cDateTimeAttributeName = "DateTime";
const char* const cDescriptionAttributeName = "Description";
const char* const cIndexAttributeName = "Index";
const char* const cActivityAttributeName = "Activity";
const char* const cTypeAttributeName = "Type";
const char* const cToolSupplierName = "Supplier";
const char* const cSupportTypeName = "SupportAndPresentationMode";
const char* const cFileTransferTypeName = "FileTransfer";
const char* const cSessionTypeName = "SessionAndUsers";
const char* const cSystemInfoTypeName = "SystemInformation";
const char* const cChatMessageTypeName = "SupportMessage";
const char* const cInquiryNoteTypeName = "InquiryNote";

const char* const cRootElementName = "SessionLog";
const char* const cSessionElementName = "Session";
const char* const cParticipantElementName = "Participant";
const char* const cActivityElementName = "UserActivity";
const char* const cSentFileElementName = "SentFile";
const char* const cReceivedFileElementName = "ReceivedFile";
const char* const cDescriptionElementName = "SessionDescription";
const char* const cSysInfoElementName = "SysInfo";
const char* const cToolElementName = "Tool";
const char* const cRecordingElementName = "SessionRecording";
const char* const cSessionRefElementName = "SessionRef";

void logErrorLine(int line, const std::string& text)
{
  if (hx::FullLog::isLevelEnabled(hx::LogError)) hx::FullLog(hx::LogError, kLogSource, line).stream() << text;
}

std::string param(const Posting& posting, std::size_t index)
{
  return index < posting.tokens.size() ? posting.tokens[index] : std::string();
}

// The number of a LOG posting, from its last parameter; -1 when that is no
// decimal number (such a posting is only counted).
long logIdOf(const Posting& posting)
{
  if (posting.tokens.empty()) return -1;
  const std::string& last = posting.tokens.back();
  long id = -1;
  const auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), id);
  if (error != std::errc() || end != last.data() + last.size()) return -1;
  return id;
}

// The local offset from UTC, east positive, at that moment.
long offsetAt(const DateTime& moment)
{
  const std::time_t seconds = static_cast<std::time_t>(moment.seconds());
  std::tm local{};
  if (!::localtime_r(&seconds, &local)) return 0;
  return local.tm_gmtoff;
}

void appendUtf8(std::string& out, std::uint32_t c)
{
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool allowedInXml(std::uint32_t c)
{
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The text as an attribute of a UTF-8 document may hold it: correct UTF-8
// of characters that XML allows passes unchanged; a byte that is no part of
// correct UTF-8 and a character XML forbids (control characters) become
// U+FFFD, so that the file stays well-formed whatever a posting carries.
std::string xmlText(const std::string& text)
{
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    std::uint32_t c = *p;
    int length = 1;
    std::uint32_t min = 0;
    if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      c &= 0x07;
      min = 0x10000;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      c &= 0x0F;
      min = 0x800;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      c &= 0x1F;
      min = 0x80;
    } else if (c >= 0x80) {
      length = 0;  // a stray continuation or a byte UTF-8 never uses
    }
    bool valid = length > 0 && end - p >= length;
    for (int i = 1; valid && i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (p[i] & 0x3F);
    }
    if (valid && (c < min || (c >= 0xD800 && c <= 0xDFFF) || !allowedInXml(c))) valid = false;
    if (valid) {
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
      p += length;
    } else {
      appendUtf8(out, 0xFFFD);
      ++p;
    }
  }
  return out;
}

std::string decimal(long value) { return std::to_string(value); }

xml::Node declarationOf(xml::Document& document)
{
  xml::Node declaration = document.allocateNodeWithoutCopy(xml::NODE_DECLARATION);
  declaration.append(document.allocateAttributeWithoutCopy(cVersionAttributeName, "1.0"));
  declaration.append(document.allocateAttributeWithoutCopy(cEncodingAttributeName, "UTF-8"));
  return declaration;
}

}  // namespace

ChatToFileService::ChatToFileService() = default;

ChatToFileService::~ChatToFileService() { disconnect_all(); }

void ChatToFileService::set(const boost::shared_ptr<LogPaths>& paths) { mPaths = paths; }
void ChatToFileService::set(const ChatPair& chats) { mChats = chats; }
void ChatToFileService::set(const SmartPtr<Session>& session) { mSession = session; }
void ChatToFileService::set(const SmartPtr<OwnerOfInquiryDescription>& owner) { mOwner = owner; }

void ChatToFileService::createRootNodes(xml::Document& document)
{
  document.emptyDocument();
  addDeclaration(document);
  xml::Node root = document.allocateNodeWithoutCopy(xml::NODE_ELEMENT, cRootElementName);
  root.append(document.allocateAttributeWithoutCopy(cLangAttributeName, "de-DE"));
  document.node().append(root);
}

void ChatToFileService::addDeclaration(xml::Document& document)
{
  document.node().append(declarationOf(document));
}

void ChatToFileService::onCreationDone()
{
  createRootNodes(mLog);
  if (mChats.first) mChats.first->onChangesNotify(this, &ChatToFileService::onInquiryChatChanged);
  if (mChats.second) mChats.second->onChangesNotify(this, &ChatToFileService::onSessionChatChanged);
  DomainObjectTraits<LocalObject>::onCreationDone();
}

void ChatToFileService::onShutdownBegin()
{
  disconnect_all();
  DomainObjectTraits<LocalObject>::onShutdownBegin();
}

void ChatToFileService::onInquiryChatChanged()
{
  handleNewPostings(mChats.first, mHandledInquiry, &ChatToFileService::logInquiryPosting);
}

void ChatToFileService::onSessionChatChanged()
{
  handleNewPostings(mChats.second, mHandledSession, &ChatToFileService::logPosting);
}

void ChatToFileService::handleNewPostings(const SmartPtr<Chat>& chat, HandledKeys& handled, Handler handler)
{
  if (!chat || isShutdownBegun()) return;
  const ChatRecord record = chat->getChatRecord();
  if (record.empty()) return;
  // Record and handled keys share one order: one walk over both finds the
  // postings not handled yet, wherever in the record they entered.
  const ChatRecordKeyOrder before;
  auto seen = handled.begin();
  for (const auto& [key, posting] : record) {
    while (seen != handled.end() && before(*seen, key)) ++seen;
    if (seen != handled.end() && !before(key, *seen)) {
      ++seen;
      continue;
    }
    handled.insert(seen, key);
    if (!posting) continue;
    Posting copy = *posting;
    (this->*handler)(copy);
  }
  writeXML_ToFile();
}

void ChatToFileService::logInquiryPosting(Posting& posting)
{
  if (posting.type == CHAT) createNoteEntry(posting);
}

void ChatToFileService::logPosting(Posting& posting)
{
  switch (posting.type) {
  case CHAT:
    createChatEntry(posting);
    break;
  case COMMENT:
    createDescriptionEntry(posting);
    break;
  case LOG:
    if (const LogRow* row = rowOf(logIdOf(posting))) {
      if (row->first) (this->*(row->first))(posting);
      if (row->activityType) createActivityEntry(posting, row->activityType);
    }
    break;
  default:
    break;
  }
}

const ChatToFileService::LogRow* ChatToFileService::rowOf(long id)
{
  static const std::map<long, LogRow> rows = [] {
    std::map<long, LogRow> made;
    auto add = [&made](std::initializer_list<long> ids, Handler first, const char* type) {
      for (long id : ids) made[id] = LogRow{first, type};
    };
    add({LOG_FILE_TRANSFER_UPLOAD_START}, &ChatToFileService::createUploadStartEntry, cFileTransferTypeName);
    add({LOG_FILE_TRANSFER_DOWNLOAD_START}, &ChatToFileService::createDownloadStartEntry, cFileTransferTypeName);
    add({LOG_FILE_TRANSFER_FINISHED}, &ChatToFileService::createTransferFinishEntry, cFileTransferTypeName);
    // Like its sister, a transfer that ended in an error is logged; its
    // name is no longer pending.
    add({LOG_FILE_TRANSFER_FINISHED_W_ERROR}, &ChatToFileService::createTransferErrorEntry, cFileTransferTypeName);
    // Writes its own activity, the first time only.
    add({LOG_SESSION_START}, &ChatToFileService::createSessionStartEntry, nullptr);
    add({LOG_SESSION_CLOSE}, &ChatToFileService::createSessionCloseEntry, cSupportTypeName);
    add({LOG_SESSION_PARTICIPANT_ADDED}, &ChatToFileService::createParticipantAddedEntry, cSessionTypeName);
    add({7, 8, 9, 10}, nullptr, cSessionTypeName);
    add({11, 12, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 42, 43, 49, 50, 51, 52, 53}, nullptr,
        cSupportTypeName);
    add({27, 28, 30}, nullptr, cSystemInfoTypeName);
    add({LOG_SESSION_SYSTEM_INFO_FINISH}, &ChatToFileService::createSysInfoEntry, cSystemInfoTypeName);
    add({LOG_RECORDING_STARTED, LOG_RECORDING_STOPPED}, &ChatToFileService::createRecordingEntry, cSupportTypeName);
    add({54}, &ChatToFileService::createToolResultEntry, nullptr);
    return made;
  }();
  const auto found = rows.find(id);
  return found == rows.end() ? nullptr : &found->second;
}

void ChatToFileService::createNoteEntry(Posting& posting)
{
  xml::Node entry = appendSessionChild(cActivityElementName);
  appendAttributDetail(entry, cNameAttributeName, posting.senderName);
  appendAttributDetail(entry, cActivityAttributeName, posting.postingText());
  appendAttributDetail(entry, cTypeAttributeName, cInquiryNoteTypeName);
  appendAttributDetail(entry, cDateTimeAttributeName, posting.time.toSessionLogFormat(false));
}

void ChatToFileService::createChatEntry(Posting& posting)
{
  xml::Node entry = appendSessionChild(cActivityElementName);
  appendAttributDetail(entry, cNameAttributeName, posting.senderName);
  appendAttributDetail(entry, cActivityAttributeName, "Nachricht gesendet");
  appendAttributDetail(entry, cTypeAttributeName, cChatMessageTypeName);
  appendAttributDetail(entry, cDateTimeAttributeName, posting.time.toSessionLogFormat(false));
}

void ChatToFileService::createDescriptionEntry(Posting& posting)
{
  xml::Node entry = appendSessionChild(cDescriptionElementName);
  appendAttributDetail(entry, cNameAttributeName, param(posting, 0));
  appendAttributDetail(entry, cDescriptionAttributeName, param(posting, 2));
  appendAttributDetail(entry, cIndexAttributeName, param(posting, 1));
}

void ChatToFileService::createSessionStartEntry(Posting& posting)
{
  if (mSessionStartHandled) return;
  xml::Node session = getOrCreateSessionNode();
  appendAttributDetail(session, cHostNameAttributeName, param(posting, 0));
  appendAttributDetail(session, cStartTimeAttributeName,
                       mSession ? mSession->creationTime().toSessionLogFormat(false) : std::string());
  appendAttributDetail(session, cSessionIdAttributeName, getSessionId());
  createParticipantEntry(ownerName(), mOwner && mOwner->isSupporter() ? "ROLE_SUPPORTER" : "ROLE_CLIENT");
  createActivityEntry(posting, cSupportTypeName);
  writeIndexFile(posting);
  mSessionStartHandled = true;
}

void ChatToFileService::createParticipantAddedEntry(Posting& posting)
{
  createParticipantEntry(param(posting, 0), param(posting, 1));
}

void ChatToFileService::createParticipantEntry(const std::string& name, const std::string& role)
{
  if (particpantAlreadyLogged(name)) return;
  xml::Node entry = appendSessionChild(cParticipantElementName);
  appendAttributDetail(entry, cNameAttributeName, name);
  appendAttributDetail(entry, cRoleAttributeName, role);
}

bool ChatToFileService::particpantAlreadyLogged(const std::string& name) const
{
  const xml::Node session = mLog.node().locate("SessionLog/Session");
  // Names are compared as written, so the stored form of the name counts.
  const std::string written = xmlText(name);
  for (xml::Node p = session.child(cParticipantElementName); p; p = p.next(cParticipantElementName))
    if (written == p.attribute(cNameAttributeName).defValue("")) return true;
  return false;
}

void ChatToFileService::createActivityEntry(Posting& posting, const std::string& type)
{
  xml::Node entry = appendSessionChild(cActivityElementName);
  appendAttributDetail(entry, cNameAttributeName, ownerName());
  appendAttributDetail(entry, cActivityAttributeName, posting.postingText());
  appendAttributDetail(entry, cTypeAttributeName, type);
  appendAttributDetail(entry, cDateTimeAttributeName, posting.time.toSessionLogFormat(false));
}

void ChatToFileService::createUploadStartEntry(Posting& posting) { mPendingUploads.push_back(param(posting, 0)); }

void ChatToFileService::createDownloadStartEntry(Posting& posting) { mPendingDownloads.push_back(param(posting, 0)); }

namespace {

// Removes the first occurrence of `name`; false when there is none.
bool takePending(std::vector<std::string>& pending, const std::string& name)
{
  const auto found = std::find(pending.begin(), pending.end(), name);
  if (found == pending.end()) return false;
  pending.erase(found);
  return true;
}

}  // namespace

void ChatToFileService::createTransferFinishEntry(Posting& posting)
{
  const std::string name = param(posting, 0);
  const std::string other = param(posting, 1);
  const char* element = nullptr;
  std::string sender, receiver;
  if (takePending(mPendingUploads, name)) {
    element = cSentFileElementName;
    sender = ownerName();
    receiver = other;
  } else if (takePending(mPendingDownloads, name)) {
    element = cReceivedFileElementName;
    sender = other;
    receiver = ownerName();
  } else {
    logErrorLine(__LINE__, "Unbekannter Transfer abgeschlossen!! " + name);
    return;
  }
  xml::Node entry = appendSessionChild(element);
  appendAttributDetail(entry, cSenderAttributeName, sender);
  appendAttributDetail(entry, cReceiverAttributeName, receiver);
  appendAttributDetail(entry, cNameAttributeName, name);
  appendAttributDetail(entry, cDateTimeAttributeName, posting.time.toSessionLogFormat(false));
}

void ChatToFileService::createTransferErrorEntry(Posting& posting)
{
  const std::string name = param(posting, 0);
  if (!takePending(mPendingUploads, name)) takePending(mPendingDownloads, name);
}

void ChatToFileService::createSysInfoEntry(Posting& posting)
{
  xml::Node entry = appendSessionChild(cSysInfoElementName);
  appendAttributDetail(entry, cSysInfoLinkAttributeName, param(posting, 1));
  appendAttributDetail(entry, cUserNameAttributeName, param(posting, 2));
}

void ChatToFileService::createToolResultEntry(Posting& posting)
{
  xml::Node entry = appendSessionChild(cToolElementName);
  if (posting.tokens.size() < 4) return;
  appendAttributDetail(entry, cNameAttributeName, param(posting, 0));
  appendAttributDetail(entry, cToolSupplierName, param(posting, 2));
  appendAttributDetail(entry, cLinkAttributeName, param(posting, 1));
}

void ChatToFileService::createRecordingEntry(Posting& posting)
{
  xml::Node entry = appendSessionChild(cRecordingElementName);
  if (posting.tokens.size() >= 4) {
    appendAttributDetail(entry, cLinkAttributeName, param(posting, 3));
    appendAttributDetail(entry, cRecordingMovieAttributeName, param(posting, 2));
  }
  appendAttributDetail(entry, cDateTimeAttributeName, posting.time.toSessionLogFormat(false));
  appendAttributDetail(entry, cDurationAttributeName, param(posting, 0));
  appendAttributDetail(entry, cRecordingFileSizeAttributeName, param(posting, 1));
}

void ChatToFileService::createSessionCloseEntry(Posting&) { addSessionDuration(); }

void ChatToFileService::addSessionDuration()
{
  xml::Node session = getOrCreateSessionNode();
  // An element carries an attribute once only: a second close keeps the
  // duration of the first.
  if (session.attribute(cDurationAttributeName)) return;
  appendAttributDetail(session, cDurationAttributeName,
                       decimal(mSession ? static_cast<long>(mSession->durationSec()) : 0));
}

std::string ChatToFileService::getSessionId() const
{
  return mSession ? mSession->sessionNameIdentity().name() : std::string();
}

std::string ChatToFileService::ownerName() const { return mOwner ? mOwner->displayName() : std::string(); }

xml::Node ChatToFileService::getOrCreateSessionNode()
{
  xml::Node root = mLog.node().child(cRootElementName);
  xml::Node session = root.child(cSessionElementName);
  if (session) return session;
  session = mLog.allocateNodeWithoutCopy(xml::NODE_ELEMENT, cSessionElementName);
  root.append(session);
  return session;
}

xml::Node ChatToFileService::appendSessionChild(const char* name)
{
  xml::Node child = mLog.allocateNodeWithoutCopy(xml::NODE_ELEMENT, name);
  getOrCreateSessionNode().append(child);
  return child;
}

void ChatToFileService::appendAttributDetail(xml::Node node, const std::string& name, std::string value)
{
  node.append(mLog.allocateAttribute(name.c_str(), xmlText(value).c_str()));
}

void ChatToFileService::appendAttributIndex(xml::Node node, const std::string& name, std::string value)
{
  node.append(mIndex.allocateAttribute(name.c_str(), xmlText(value).c_str()));
}

namespace {

std::size_t attributeCount(xml::Node node)
{
  std::size_t count = 0;
  for (xml::Attribute a = node.attribute(); a; a = a.next()) ++count;
  return count;
}

// The closing tags that end the printed log while "Session" has entries,
// and the line break the printer ends the document with.
std::string closingTail()
{
  return std::string("\t</") + cSessionElementName + ">\n</" + cRootElementName + ">\n\n";
}

}  // namespace

void ChatToFileService::writeXML_ToFile()
{
  if (!mPaths) return;
  const std::string path = mPaths->logFile().GetCanonicalPath();
  if (appendNewEntries(path)) return;
  std::string text;
  mLog.node().print(text, true);
  mWritten = WrittenLog();
  if (AtomicFile::replace(path, text, false) != 0) {
    logErrorLine(__LINE__, "Kann " + path + " nicht zum schreiben des Sitzungsprotokolls öffnen!");
    return;
  }
  // From now on new entries go in before the closing tags, as long as the
  // document keeps the form printed here: "Session", with entries, the
  // root's last child, and the root the document's last.
  const xml::Node root = mLog.node().child(cRootElementName);
  const xml::Node session = root.child(cSessionElementName);
  const std::string tail = closingTail();
  if (!session || !session.hasChildren() || session.next() || root.next() || text.size() < tail.size() ||
      text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
    return;
  xml::Node last = session.child();
  while (xml::Node following = last.next()) last = following;
  mWritten.session = session;
  mWritten.sessionAttributes = attributeCount(session);
  mWritten.lastEntry = last;
  mWritten.tailOffset = text.size() - tail.size();
  mWritten.size = text.size();
}

bool ChatToFileService::appendNewEntries(const std::string& path)
{
  if (!mWritten.session) return false;
  const xml::Node session = mLog.node().child(cRootElementName).child(cSessionElementName);
  if (session != mWritten.session || attributeCount(session) != mWritten.sessionAttributes) return false;
  // Entries are printed alone as they are within the document: one line
  // each, two tabs deep (an entry with children would span lines).
  std::string text;
  xml::Node last = mWritten.lastEntry;
  for (xml::Node entry = last.next(); entry; entry = entry.next()) {
    if (entry.hasChildren()) return false;
    text += "\t\t";
    entry.print(text, true);
    last = entry;
  }
  text += closingTail();
  if (AtomicFile::overwriteFrom(path, mWritten.tailOffset, text, mWritten.size) != 0) return false;
  mWritten.lastEntry = last;
  mWritten.size = mWritten.tailOffset + text.size();
  mWritten.tailOffset = mWritten.size - closingTail().size();
  return true;
}

hx::ErrorID ChatToFileService::writeIndexFile(Posting& posting)
{
  if (!mPaths) return hx::hx_CouldNotCreateFile;
  const hx::io::Path index = mPaths->indexFile();
  const std::string path = index.GetCanonicalPath();
  const std::string cannotOpen = "Kann " + path + " nicht öffnen!";
  if (!hx::io::exist(path)) mPaths->createLogDirectory();
  // Writers of other processes read, extend and write the same index: one
  // at a time.
  const AtomicFile::Lock lock(path);
  if (lock.error() != 0 || AtomicFile::createIfMissing(path) != 0) {
    logErrorLine(__LINE__, cannotOpen);
    return hx::hx_CouldNotCreateFile;
  }
  std::string content;
  if (AtomicFile::read(path, content) != 0) {
    logErrorLine(__LINE__, cannotOpen);
    return hx::hx_CouldNotReadFile;
  }
  if (content.empty()) {
    createRootNodes(mIndex);
  } else if (mIndex.parse(content.data(), content.size()) != xml::Document::kOk ||
             !mIndex.node().child(cRootElementName)) {
    logErrorLine(__LINE__, "Das Sitzungsverzeichnis " + path + " ist kein lesbares XML; es bleibt unverändert.");
    return hx::hx_CouldNotReadFile;
  } else if (mIndex.node().child().type() != xml::NODE_DECLARATION) {
    // Parsing drops the declaration; the rewritten index begins with it.
    mIndex.node().prepend(declarationOf(mIndex));
  }
  createIndexFileEntry(posting);
  std::string text;
  mIndex.node().print(text, true);
  if (AtomicFile::replace(path, text, true) != 0) {
    logErrorLine(__LINE__, cannotOpen);
    return hx::hx_CouldNotCreateFile;
  }
  return hx::NoError;
}

void ChatToFileService::createIndexFileEntry(Posting& posting)
{
  xml::Node entry = mIndex.allocateNodeWithoutCopy(xml::NODE_ELEMENT, cSessionRefElementName);
  const DateTime start = mSession ? mSession->creationTime() : DateTime();
  appendAttributIndex(entry, cHostNameAttributeName, param(posting, 0));
  appendAttributIndex(entry, cStartTimeAttributeName, start.toSessionLogFormat(false));
  appendAttributIndex(entry, cSessionIdAttributeName, getSessionId());
  appendAttributIndex(entry, cStartTimeZoneOffsetAttributeName, decimal(offsetAt(start)));
  appendAttributIndex(entry, cSessionLinkAttributeName, mPaths->relativeLogFilePath());
  mIndex.node().child(cRootElementName).append(entry);
}

}  // namespace application::dm
