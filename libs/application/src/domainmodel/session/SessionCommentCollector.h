#pragma once
// application::dm::SessionCommentCollector: the comments a support session
// asks its supporter for and the facts it records, held by the session in
// the program that owns it. Waiting comments are those of the session's
// configuration whose time has not come; active comments wait for an
// answer (visible ones) or are about to be posted (invisible ones, kind 0
// or 4, which post their preset value unasked).
//
// Comments go into the chat pair it is given as COMMENT postings of this
// program's copies: kind 4 into the session chat only, every other kind
// into the inquiry's chat and the session chat (a missing chat is
// skipped). Each operation that changes the maps for the session's
// observers calls the change function (the session's notifyChange); the
// set-up steps leave that to the set-up.
//
// Thread rule: the session's thread; no locks. Copies of the maps are
// handed out, never the maps.
#include "delegate/SmartPtr.h"
#include "domainmodel/values/Comment.h"

#include <boost/function.hpp>

#include <string>

namespace application::dm {

class Chat;
class RemoteAccessConfigurationValue;

class SessionCommentCollector {
public:
  using Changed = boost::function<void()>;

  SessionCommentCollector(const SmartPtr<Chat>& inquiryChat, const SmartPtr<Chat>& sessionChat,
                          const Changed& changed);
  ~SessionCommentCollector();

  // The sender name of every comment posting, translated.
  static std::string senderName();

  // The waiting comments become the configuration's comments, without the
  // timings whose flag is clear (start, first guest, end). A missing
  // configuration leaves none.
  void configureSessionCommentsBase(const SmartPtr<RemoteAccessConfigurationValue>& config);
  // Moves the comments of the session's start into the active ones.
  void configureStartSessionComments();
  // The waiting comments of the timing become active, except where an
  // active comment has the same id: that one stays.
  void moveToActive(SessionCommentTiming timing);
  // Files the comment among the active ones under its id, in place of an
  // active one with that id; announces nothing.
  void replaceActive(const Comment& comment);
  // Posts every active invisible comment of the timing with its preset
  // value as the answer and removes it, then announces a change, also when
  // nothing was posted.
  void handleInvisibleCommentsByTiming(SessionCommentTiming timing);
  // Answers the active comment with that id: posted with the value,
  // removed, announced. An id that is not active changes nothing.
  void addSessionCommentValue(int id, const std::string& value);
  // Empties both maps and announces a change.
  void ignoreRemainingComments();
  // One comment into the chats (see above), as `sender`.
  void postComment(const std::string& sender, const Comment& comment) const;

  SessionComments currentActiveSessionComments() const { return mActive; }
  SessionComments waitingSessionComments() const { return mWaiting; }
  // Active comments, or waiting comments of the session's end.
  bool hasOutStandingSessionComments() const;
  bool hasSessionComments() const { return !mActive.empty() || !mWaiting.empty(); }

private:
  void changed() const;

  SmartPtr<Chat> mInquiryChat;
  SmartPtr<Chat> mSessionChat;
  Changed mChanged;
  SessionComments mActive;
  SessionComments mWaiting;
};

}  // namespace application::dm
