#include "domainmodel/values/Comment.h"

#include "presentation/Message.h"

#include <QCoreApplication>

namespace application::dm {
namespace {

// The German text is what the program shows; a loaded translation may
// replace it.
std::string translated(const char* text)
{
  return QCoreApplication::translate("application::dm::Comment", text).toUtf8().toStdString();
}

Comment made(int id, SessionCommentTiming timing, const char* caption)
{
  Comment comment(id, translated(caption));
  comment.timing = timing;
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

}  // namespace application::dm
