#include "domainmodel/values/Comment.h"

#include "presentation/Message.h"

#include <QCoreApplication>

namespace application::dm {
namespace {

// The German text is what the program shows; a loaded translation may
// replace it.
std::string translatedComment(const char* text)
{
  return QCoreApplication::translate("application::dm::Comment", text).toUtf8().toStdString();
}

Comment made(int id, SessionCommentTiming timing, const char* caption)
{
  Comment comment(id, translatedComment(caption));
  comment.timing = timing;
  return comment;
}

Comment fact(int id, const char* caption, const char* name, const std::string& value)
{
  Comment comment = made(id, TIMING_SESSION_END, caption);
  comment.name = name;
  comment.presetValue = value;
  comment.kind = Comment::cFactKind;
  return comment;
}

}  // namespace

Comment::Comment(int commentId, const std::string& commentCaption)
  : id(commentId), name("standard" + std::to_string(commentId)), caption(commentCaption), kind(cDefaultKind)
{
}

Comment Comment::createDefaultSessionStartComment()
{
  return made(cStartId, TIMING_SESSION_START, "Startkommentar");
}

Comment Comment::createDefaultFirstGuestComment()
{
  return made(cFirstGuestId, TIMING_FIRST_GUEST, "Ein weiterer Teilnehmer ist beigetreten");
}

Comment Comment::createDefaultSessionEndComment() { return made(cEndId, TIMING_SESSION_END, "Endekommentar"); }

Comment Comment::createDefaultInquiryIDComment(const std::string& value)
{
  return fact(10, "Supportfall-ID", "InquiryID", value);
}

Comment Comment::createDefaultInquiryClientIDComment(const std::string& value)
{
  return fact(11, "Kundennummer", "ClientID", value);
}

Comment Comment::createDefaultInquiryCompanyComment(const std::string& value)
{
  return fact(12, "Firma", "CompanyName", value);
}

Comment Comment::createDefaultInquiryClientNameComment(const std::string& value)
{
  return fact(13, "Kundenname", "ClientName", value);
}

Comment Comment::createDefaultInquiryDescriptionTitle(const std::string& value)
{
  return fact(14, "Supportfall-Titel", "InquiryDescriptionTitle", value);
}

Comment Comment::createDefaultInquiryDescriptionContent(const std::string& value)
{
  return fact(15, "Supportfall-Beschreibung", "InquiryDescriptionContent", value);
}

void Comment::serialize(sl::Message& message) const
{
  message.WriteSignedInt(id);
  message.WriteSignedInt(timing);
  message.WriteString(name);
  message.WriteString(caption);
  message.WriteString(value);
  message.WriteString(presetValue);
  message.WriteSignedInt(kind);
  message.WriteSignedInt(reserved);
}

void Comment::deserialize(sl::Message& message)
{
  message.ReadSignedInt(id);
  message.ReadSignedInt(timing);
  message.ReadString(name);
  message.ReadString(caption);
  message.ReadString(value);
  message.ReadString(presetValue);
  message.ReadSignedInt(kind);
  message.ReadSignedInt(reserved);
}

SessionComments SessionComments::getCommentsByTiming(SessionCommentTiming timing) const
{
  SessionComments of;
  for (const auto& entry : *this)
    if (entry.second.timing == timing) of.emplace(entry.second.id, entry.second);
  return of;
}

void SessionComments::removeCommentsOfTiming(SessionCommentTiming timing)
{
  SessionComments kept;
  for (const auto& entry : *this)
    if (entry.second.timing != timing) kept.emplace(entry.second.id, entry.second);
  swap(kept);
}

bool SessionComments::popInvisibleByTiming(SessionCommentTiming timing, Comment& comment)
{
  for (auto entry = begin(); entry != end(); ++entry) {
    if (entry->second.timing != timing || !entry->second.isInvisible()) continue;
    comment = entry->second;
    // The entry found goes, whatever key a peer's map filed it under: the
    // caller loops until nothing is left.
    erase(entry);
    return true;
  }
  return false;
}

}  // namespace application::dm
