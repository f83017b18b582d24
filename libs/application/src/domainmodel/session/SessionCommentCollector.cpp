#include "domainmodel/session/SessionCommentCollector.h"

#include "domainmodel/session/Chat.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"

#include <QCoreApplication>

namespace application::dm {

SessionCommentCollector::SessionCommentCollector(const SmartPtr<Chat>& inquiryChat, const SmartPtr<Chat>& sessionChat,
                                                 const Changed& changed)
  : mInquiryChat(inquiryChat), mSessionChat(sessionChat), mChanged(changed)
{
}

SessionCommentCollector::~SessionCommentCollector() = default;

std::string SessionCommentCollector::senderName()
{
  return QCoreApplication::translate("application::dm::SessionCommentCollector", "Fernwartungskommentar")
      .toUtf8()
      .toStdString();
}

void SessionCommentCollector::configureSessionCommentsBase(const SmartPtr<RemoteAccessConfigurationValue>& config)
{
  mWaiting.clear();
  if (!config) return;
  for (const auto& entry : config->sessionComments()) mWaiting.insert(entry);
  if (!config->sessionStartComments()) mWaiting.removeCommentsOfTiming(TIMING_SESSION_START);
  if (!config->firstGuestEnterComments()) mWaiting.removeCommentsOfTiming(TIMING_FIRST_GUEST);
  if (!config->sessionEndComments()) mWaiting.removeCommentsOfTiming(TIMING_SESSION_END);
}

void SessionCommentCollector::configureStartSessionComments() { moveToActive(TIMING_SESSION_START); }

void SessionCommentCollector::moveToActive(SessionCommentTiming timing)
{
  const SessionComments due = mWaiting.getCommentsByTiming(timing);
  mWaiting.removeCommentsOfTiming(timing);
  // An active comment of the same id (an unanswered start comment, say)
  // stays.
  for (const auto& entry : due) mActive.insert(entry);
}

void SessionCommentCollector::replaceActive(const Comment& comment) { mActive[comment.id] = comment; }

void SessionCommentCollector::handleInvisibleCommentsByTiming(SessionCommentTiming timing)
{
  Comment comment;
  while (mActive.popInvisibleByTiming(timing, comment)) {
    comment.value = comment.presetValue;
    postComment(senderName(), comment);
  }
  changed();
}

void SessionCommentCollector::addSessionCommentValue(int id, const std::string& value)
{
  const auto found = mActive.find(id);
  if (found == mActive.end()) return;
  Comment answered = found->second;
  answered.value = value;
  mActive.erase(found);
  postComment(senderName(), answered);
  changed();
}

void SessionCommentCollector::ignoreRemainingComments()
{
  mActive.clear();
  mWaiting.clear();
  changed();
}

void SessionCommentCollector::postComment(const std::string& sender, const Comment& comment) const
{
  if (comment.kind != Comment::cFactKind && mInquiryChat) mInquiryChat->postComment(sender, comment);
  if (mSessionChat) mSessionChat->postComment(sender, comment);
}

bool SessionCommentCollector::hasOutStandingSessionComments() const
{
  return !mActive.empty() || !mWaiting.getCommentsByTiming(TIMING_SESSION_END).empty();
}

void SessionCommentCollector::changed() const
{
  if (mChanged) mChanged();
}

}  // namespace application::dm
