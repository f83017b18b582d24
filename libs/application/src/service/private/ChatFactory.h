#pragma once
// application::service::ChatFactory: makes, finds and takes apart the chats
// of inquiries and sessions, one factory per job. A chat is the local
// ChatImpl "Chat~<name>" over two server-stored objects of the same name,
// its record "ChatRecordOnServer~<name>" and its current posting
// "CurrentPosting~<name>".
//
// create: a new name (a UUID text), both server objects created with the
// empty lock code at once, then the chat. find: both server objects found
// at once, then the chat already held in the local repository, or a new one
// over them. Either job counts its two answers itself: with both there the
// chat is reported, else the first error after both answered (a server
// object made before the failure stays in the store). destroy removes the
// chat's two server objects; the local chat stays. Results are posted,
// never given inside the call, except destroy of an empty pointer, which
// succeeds at once. The facade's end silences a running job.
//
// Thread rule: the constructing thread (the main thread); no lock.
#include "domainmodel/Identity.h"
#include "domainmodel/session/ChatImpl.h"
#include "service/private/FactoryLifeCycle.h"

#include <cstdint>
#include <string>

namespace application::service {

class ChatFactory : public FactoryLifeCycle {
public:
  static SmartPtr<ChatFactory> create(DO_Repository* repository);

  void create(const Success& success, const Failure& failure);
  void find(const dm::Identity& chat, const Success& success, const Failure& failure);
  void destroy(const SmartPtr<dm::ChatImpl>& chat, const Done& success, const Failure& failure);

  // The server objects' identities from the chat identity of the job.
  dm::Identity rowsIdentity() const;
  dm::Identity currentRowIdentity() const;

private:
  explicit ChatFactory(DO_Repository* repository) : FactoryLifeCycle(repository) {}

  void lookUp(bool make);
  void setChatRows(const SmartPtr<dm::DomainObject>& object);
  void setCurrentRow(const SmartPtr<dm::DomainObject>& object);
  void onFailure(hx::ErrorID error);
  void onAnotherEvent();

  std::string mChatIdentity;
  hx::ErrorID mLastError = hx::NoError;
  std::uint32_t mOutstanding = 2;
  SmartPtr<dm::ChatRecordOnServer> mChatRecord;
  SmartPtr<dm::CurrentPosting> mCurrentPosting;
};

}  // namespace application::service
