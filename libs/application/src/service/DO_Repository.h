#pragma once
// application::service::DO_Repository: the facade through which every part
// of the client finds, creates and destroys its domain objects. It owns the
// local repository (both set-ups) and, in the connected set-up, the
// distributed-object and the server-object repositories and the
// periodic-updater factory. Local objects come back at once; server-stored
// and distributed ones later, through a success and an error callback.
//
// Errors of its own, posted to its thread, never run inside the call:
// - sl_ObjectIsFinishing: a findOnServer before construction finished or
//   after destruction began (the list form answers an empty list);
// - hx_WrongParameter: findOnServer with a non-empty identity lacking a
//   type or a name (an empty one goes on to the server repository);
// - sl_WrongState: a server or distributed operation in the isolated
//   set-up, which has no repository for it (the list form answers an empty
//   list; createDistributed gives an empty pointer);
// - sl_WrongType: a typed callback whose object is of another class (the
//   class of a stored object comes from a field any client may write).
// Every other failure comes unchanged from the inner repository.
//
// Destruction: findOnServer refuses from its first step; shutdownEvent
// tells the factories; every chained step is cut (a wrapper from chain
// does nothing after that); then the server, distributed and local
// repositories go, in this order; then the liveness token.
//
// Thread rule: the thread that constructs it (the main thread); no locks,
// callers are not checked.
#include "AliveCheck.h"
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/CreatePtrType.h"
#include "delegate/ReceiverWatch.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DistributedDO_Base.h"
#include "domainmodel/DomainObjectCast.h"
#include "domainmodel/Identity.h"
#include "policies/SingleThreadPolicy.h"
#include "service/DistributedDO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "startup/TiremEnums.h"
#include "startup/VersionInfo.h"

#include "startup/TiremEnums.h"
#include "startup/VersionInfo.h"

#include <boost/function.hpp>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace service {
class CompanyProperties;
class ServiceRepository;
}  // namespace service

namespace application::dm {
class Chat;
class ChatImpl;
class CompanyAccount;
class CompanyAccountIdentity;
class CompanyAccountNameIdentity;
class Computer;
class ComputerIdentity;
class ComputerInquiries;
class DateTime;
class Inquiry;
class InquiryIdentity;
class LocalComputer;
class PeriodicUpdater;
class RemoteAccess;
class SessionName;
class WindowsSessionResource;
class InquiryArchived;
class InquiryRdModelProjection;
class LoggedOnUser;
class ProductVersion;
class RemoteAccessConfigurationValue;
class Session;
class SessionIdentity;
class SessionNameIdentity;
class Supporter;
class User;
class UserIdentity;
}  // namespace application::dm

namespace application::service {

class PeriodicUpdaterFactory;

class DO_Repository : public dm::DO_Shortcuts, public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
  enum SetupProperties : int {
    ISOLATED_SETUP = 0,   // the local repository only
    CONNECTED_SETUP = 1,  // all three, and the periodic-updater factory
  };

  using Success = boost::function<void(const SmartPtr<dm::DomainObject>&)>;
  using Failure = boost::function<void(hx::ErrorID)>;
  using Done = boost::function<void()>;
  using ObjectList = hx::smart_ptr::CreatePtrType<std::deque<SmartPtr<dm::DomainObject>>>;
  using ListResult = boost::function<void(const SmartPtr<ObjectList>&)>;

  static DO_Repository* createIsolated_Repository(::service::ServiceRepository* services);
  static DO_Repository* createConnected_Repository(::service::ServiceRepository* services);
  // Any value other than ISOLATED_SETUP is the connected set-up.
  DO_Repository(::service::ServiceRepository* services, SetupProperties setup);
  ~DO_Repository() override;

  ::service::ServiceRepository* serviceRepo() const { return mServices; }
  LocalDO_Repository* localRepo() const { return mLocal.get(); }
  DistributedDO_Repository* distributedDO_Repo() const { return mDistributed.get(); }
  ServerDO_Repository* serverDO_Repo() const { return mServer.get(); }
  const SmartPtr<PeriodicUpdaterFactory>& periodicUpdaterFactory() const { return mUpdaterFactory; }
  // A copy tells later whether the facade still lives.
  const hx::AliveCheck& lifesign() const { return *mLifesign; }

  // The server link's isConnected; false without a link.
  bool isConnectedToServer() const;
  // The server link's change signal; without a link, one that never fires.
  const hx::delegate::signal<void()>& changedConnectionEvent() const;
  // Emitted once, when destruction begins.
  hx::delegate::signal<void()> shutdownEvent;

  // Local objects, by T's type name.
  template <class T>
  SmartPtr<T> instance()
  {
    return dm::checkedCast<T>(mLocal->instance(T::cTypeName));
  }
  template <class T>
  SmartPtr<T> findLocal()
  {
    return dm::checkedCast<T>(mLocal->find(T::cTypeName));
  }
  // The local object describing this build, made on first use from the
  // version of the program's own file (missing parts read as 0) and kept
  // in the local cache, so a later call reads no file. Empty when the
  // local repository has no creator for it.
  SmartPtr<dm::ProductVersion> instanceOfProductVersion();
  template <class T, class... Args>
  SmartPtr<T> createLocalSingleton(const Args&... args)
  {
    return mLocal->create<T>(args...);
  }
  template <class T, class... Args>
  SmartPtr<T> createLocal_w_Name(const std::string& name, const Args&... args)
  {
    return mLocal->create_w_name<T>(name, args...);
  }
  // A new object owned and published by this process; empty in the
  // isolated set-up or for a type not registered there.
  template <class T, class... Args>
  SmartPtr<T> createDistributed(const Args&... args)
  {
    if (!mDistributed) return SmartPtr<T>();
    return mDistributed->create<T>(args...);
  }

  // Virtual, like the other finds the read models use, for the doubles
  // that hold answers back.
  virtual void findOnServer(const dm::Identity& identity, const Success& success, const Failure& failure);
  void findOnServer(const dm::Identity& identity, const std::string& lockCode, const Success& success,
                    const Failure& failure);
  void findOnServer(const std::deque<dm::Identity>& identities, const ListResult& result);
  template <class T>
  void findOnServer(const dm::Identity& identity, const boost::function<void(const SmartPtr<T>&)>& success,
                    const Failure& failure)
  {
    findOnServer(identity, dm::bindCheckedCast<T>(success, failure), failure);
  }
  template <class T>
  void findOnServer(const dm::Identity& identity, const std::string& lockCode,
                    const boost::function<void(const SmartPtr<T>&)>& success, const Failure& failure)
  {
    findOnServer(identity, lockCode, dm::bindCheckedCast<T>(success, failure), failure);
  }
  // A user object among those their owning processes publish, by the
  // user's identity: `found` with it, or `failed` with the error (another
  // kind of object: sl_WrongType; the isolated set-up: sl_WrongState);
  // later on this thread, never inside the call.
  using UserFound = boost::function<void(const SmartPtr<dm::User>&)>;
  void findUser(const dm::UserIdentity& user, const UserFound& found, const Failure& failed);
  // A published object by its address text, as the distributed
  // repository finds it (the isolated set-up: sl_WrongState, posted).
  virtual void findDistributed(const std::string& address, const Success& success, const Failure& failure);
  // An inquiry on the server by its identity: `found` with it, or `failed`
  // with the error (another kind of object: sl_WrongType); later on this
  // thread, never inside the call.
  using InquiryFound = boost::function<void(const SmartPtr<dm::Inquiry>&)>;
  void findInquiryByIdentity(const dm::InquiryIdentity& inquiry, const InquiryFound& found, const Failure& failed);
  void createOnServer(const dm::Identity& identity, const Success& success, const Failure& failure);
  void removeServerDOs(const std::deque<dm::Identity>& identities, const Done& done, const Failure& failure);
  void removeDistributedDO(const SmartPtr<dm::DistributedDO_Base>& object, const Done& done, const Failure& failure);
  void cleanUpCaches();

  // Chats, each call through a chat factory of its own: a new chat, a
  // chat by its identity, and the removal of a chat's two server objects
  // (given the chat, or found first by its identity).
  void createChat(const Success& success, const Failure& failure);
  virtual void findChat(const dm::Identity& chat, const Success& success, const Failure& failure);
  void destroyChat(const SmartPtr<dm::ChatImpl>& chat, const Done& done, const Failure& failure);
  void destroyChatByIdentity(const dm::Identity& chat, const Done& done, const Failure& failure);

  // A logged-in supporter's company account, found or created with all
  // that belongs to it, each call through a company-account factory of its
  // own: read-only for a local administrator; a team administrator's
  // account takes the log-in's company properties.
  void createOrFindCompanyAccountForLocalAdmin(const dm::CompanyAccountIdentity& account, const Success& success,
                                               const Failure& failure);
  void createOrFindCompanyAccountForTeamAdmin(const SmartPtr<::service::CompanyProperties>& properties,
                                              const dm::CompanyAccountIdentity& account, const Success& success,
                                              const Failure& failure);

  // A company's account by the company ID that customers type in: the
  // name object under the identity, then the account it names, both from
  // the server; `success` gets a CompanyAccount. Errors: the finds' own;
  // sl_WrongType, inside the delivery of the found object, when the entry
  // under the name identity or the account identity holds another class.
  // Virtual for the doubles of the windows' tests, which hold answers back.
  virtual void findCompanyAccountFromCompanyAccountNameIdentity(const dm::CompanyAccountNameIdentity& name,
                                                        const Success& success, const Failure& failure);
  // The second step of that chain: the account named by a found name
  // object (another class: sl_WrongType at once, inside the call).
  void findCompanyAccountFromCompanyAccountName(const SmartPtr<dm::DomainObject>& name, const Success& success,
                                                const Failure& failure);

  // A chained step: the success callback for a look-up whose result goes
  // on to `next` as a T (another class: `failure` with sl_WrongType). The
  // step runs where the look-up answers, and only while the facade lives:
  // once its destruction began it calls neither callback.
  template <class T>
  Success chain(const boost::function<void(const SmartPtr<T>&)>& next, const Failure& failure)
  {
    const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
    const Success typed = dm::bindCheckedCast<T>(next, failure);
    return [watch, typed](const SmartPtr<dm::DomainObject>& object) {
      if (watch->isLive()) typed(object);
    };
  }

  // Read models of inquiries, each call through a read-model factory of
  // its own: the live read model of the inquiry found by its identity, or
  // of the given inquiry (kept in the local repository, one per inquiry
  // object), or a new archived read model over an archive entry. An
  // installed maker replaces the factory for the identity form (the tests
  // of the user objects use one). Once destruction began the call fails
  // with sl_ObjectIsFinishing, posted.
  using RdModelSuccess = boost::function<void(const SmartPtr<dm::InquiryRdModelProjection>&)>;
  using RdModelMaker =
      boost::function<void(const dm::InquiryIdentity&, const RdModelSuccess&, const Failure&)>;
  void createInquiryRdModelProjection(const dm::InquiryIdentity& inquiry, const RdModelSuccess& success,
                                      const Failure& failure);
  void createInquiryRdModelProjection(const SmartPtr<dm::Inquiry>& inquiry, const RdModelSuccess& success,
                                      const Failure& failure);
  void createInquiryRdModelProjection(const SmartPtr<dm::InquiryArchived>& archived, const RdModelSuccess& success,
                                      const Failure& failure);
  void setInquiryRdModelProjectionMaker(const RdModelMaker& maker) { mRdModelMaker = maker; }

  // The inquiry list of a computer. ByComputer opens the list under the
  // computer's computerInquriesIdentity with createOnServer, so a missing
  // list is made; ByComputerIdentity finds the computer on the server
  // first, ByUser the computer the user works on. Failures come from the
  // steps unchanged (an empty computer or user: hx_WrongParameter; another
  // kind of object: sl_WrongType); once destruction began
  // sl_ObjectIsFinishing. An installed finder replaces the look-up by
  // computer identity (the tests of the attending objects use one).
  using ComputerInquiriesFound = boost::function<void(const SmartPtr<dm::ComputerInquiries>&)>;
  using ComputerInquiriesFinder =
      boost::function<void(const dm::ComputerIdentity&, const ComputerInquiriesFound&, const Failure&)>;
  void findComputerInquiriesByComputerIdentity(const dm::ComputerIdentity& computer,
                                               const ComputerInquiriesFound& found, const Failure& failure);
  void findComputerInquiriesByComputer(const SmartPtr<dm::Computer>& computer, const ComputerInquiriesFound& found,
                                       const Failure& failure);
  void findComputerInquiriesByUser(const SmartPtr<dm::User>& user, const ComputerInquiriesFound& found,
                                   const Failure& failure);
  void setComputerInquiriesFinder(const ComputerInquiriesFinder& finder) { mComputerInquiriesFinder = finder; }

  // The compound factories of sessions and inquiries: each call makes a
  // session or inquiry factory of its own, starts its one job and lets go
  // of it (the factory keeps itself until it has reported). The arguments
  // go to the factory unchanged, the inquiry first for the sessions. Once
  // destruction began each call fails with sl_ObjectIsFinishing, posted.
  // Installed doubles (setCompoundFactories) take the jobs instead, for the
  // tests of the inquiries' session link.
  using SessionFound = boost::function<void(const SmartPtr<dm::Session>&)>;
  using ConfigurationPtr = SmartPtr<dm::RemoteAccessConfigurationValue>;
  struct CompoundFactories {
    boost::function<void(const ConfigurationPtr&, const SmartPtr<dm::Inquiry>&, const SmartPtr<dm::Supporter>&,
                         const SessionFound&, const Failure&)>
        createSession;
    boost::function<void(const ConfigurationPtr&, const SmartPtr<dm::Inquiry>&, const dm::SessionNameIdentity&,
                         const std::string&, const dm::Identity&, const dm::DateTime&,
                         const SmartPtr<dm::Supporter>&, const SessionFound&, const Failure&)>
        createSessionWithName;
    boost::function<void(const dm::SessionIdentity&, const Done&, const Failure&)> destroySessionByIdentity;
    boost::function<void(const SmartPtr<dm::Inquiry>&, const Done&, const Failure&)> destroyInquiry;
  };
  void setCompoundFactories(const CompoundFactories& factories);
  void createSession(const ConfigurationPtr& configuration, const SmartPtr<dm::Inquiry>& inquiry,
                     const SmartPtr<dm::Supporter>& supporter, const SessionFound& success, const Failure& failure);
  void createSessionWithName(const ConfigurationPtr& configuration, const SmartPtr<dm::Inquiry>& inquiry,
                             const dm::SessionNameIdentity& name, const std::string& lockCode,
                             const dm::Identity& chat, const dm::DateTime& creation,
                             const SmartPtr<dm::Supporter>& supporter, const SessionFound& success,
                             const Failure& failure);
  // Takes apart a session this process owns (another one: sl_WrongState,
  // nothing removed); ByIdentity finds the published session first (an
  // empty identity: hx_WrongName), a failed find destroys nothing.
  void destroySession(const SmartPtr<dm::Session>& session, const Done& done, const Failure& failure);
  void destroySessionByIdentity(const dm::SessionIdentity& session, const Done& done, const Failure& failure);
  // A new support request in the company's list: a customer's (by the
  // company ID he typed, attended by the local user), or a supporter's
  // with a session, with a session for a remote host's access, or without
  // a session. `success` gets the Inquiry.
  void createInquiryByClient(const dm::CompanyAccountNameIdentity& company, const SmartPtr<dm::LoggedOnUser>& user,
                             const std::string& clientCompany, const std::string& clientName,
                             const std::string& clientPhone, const std::string& text, const std::string& title,
                             const Success& success, const Failure& failure);
  void createInquiryBySupporterWithSession(const SmartPtr<dm::Supporter>& supporter,
                                           const ConfigurationPtr& configuration, const Success& success,
                                           const Failure& failure);
  void createInquiryBySupporterForRH_Access(const SmartPtr<dm::Supporter>& supporter,
                                            const ConfigurationPtr& configuration, const Success& success,
                                            const Failure& failure);
  void createInquiryBySupporterWoSession(const SmartPtr<dm::Supporter>& supporter, const Success& success,
                                         const Failure& failure);
  void destroyInquiry(const SmartPtr<dm::Inquiry>& inquiry, const Done& done, const Failure& failure);

  // The company account and its inquiry list, walked from what a caller
  // has: the supporter (his companyAccountIdentity), the account's
  // identity (through a company-account factory, which makes an unknown
  // account whole), the company ID (its name object) or the account. An
  // empty supporter or account fails with hx_WrongParameter, posted; the
  // finds' own errors come unchanged (another class: sl_WrongType).
  using CompanyAccountFound = boost::function<void(const SmartPtr<dm::CompanyAccount>&)>;
  void findCompanyAccountOfSupporter(const SmartPtr<dm::Supporter>& supporter, const CompanyAccountFound& success,
                                     const Failure& failure);
  void findCompanyAccountFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account, const Success& success,
                                                    const Failure& failure);
  void findInquiriesFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account, const Success& success,
                                       const Failure& failure);
  void findInquiriesFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account, const Success& success,
                                               const Failure& failure);
  void findInquiriesFromCompanyAccountNameIdentity(const dm::CompanyAccountNameIdentity& name, const Success& success,
                                                   const Failure& failure);
  void findInquiriesFromSupporter(const SmartPtr<dm::Supporter>& supporter, const Success& success,
                                  const Failure& failure);
  // The inquiry's assigned session among the published objects: an empty
  // inquiry fails with sl_WrongState at once, inside the call; an empty
  // assignment with hx_WrongName, posted; otherwise the distributed
  // look-up's answer.
  virtual void findSessionByInquiry(const SmartPtr<dm::Inquiry>& inquiry, const SessionFound& success,
                                    const Failure& failure);

  // --- Walking the links between objects, one asynchronous call each.
  // Every typed result goes through the one checked cast: an object of
  // another class fails with sl_WrongType. A chain delivers its final
  // result once or the first error once; once the facade's destruction
  // began it delivers nothing. An empty object given as input fails with
  // hx_WrongParameter, posted, unless a line says otherwise; in the
  // isolated set-up the finds fail with sl_WrongState and the list members
  // answer an empty list, both posted.
  using SupporterFound = boost::function<void(const SmartPtr<dm::Supporter>&)>;
  using ComputerFound = boost::function<void(const SmartPtr<dm::Computer>&)>;
  using ResourceFound = boost::function<void(const SmartPtr<dm::WindowsSessionResource>&)>;
  using SessionNameFound = boost::function<void(const SmartPtr<dm::SessionName>&)>;
  using UserAndResource = std::pair<SmartPtr<dm::User>, SmartPtr<dm::WindowsSessionResource>>;
  using UserAndResourceList = hx::smart_ptr::CreatePtrType<std::deque<UserAndResource>>;
  using PairsResult = boost::function<void(const SmartPtr<UserAndResourceList>&)>;
  // One row of the table of an account's three lists, which the
  // find-or-create members share (defined where they are).
  struct AccountList;

  // The published user; a user that is no supporter fails with
  // sl_WrongType.
  void findSupporter(const dm::UserIdentity& user, const SupporterFound& found, const Failure& failure);
  // The same user as supporter, at once; another one (or none) fails with
  // sl_WrongType at once, inside the call.
  void forewardIfIsSupporter(const SmartPtr<dm::User>& user, const SupporterFound& found, const Failure& failure);
  void findComputer(const dm::Identity& computer, const ComputerFound& found, const Failure& failure);
  // The computer the user works on (its computerIdentity).
  void findComputerByUser(const SmartPtr<dm::User>& user, const ComputerFound& found, const Failure& failure);
  void findComputerByUserIdentity(const dm::UserIdentity& user, const ComputerFound& found, const Failure& failure);
  // A log-on session's resource by its address.
  void findWindowsResource(const std::string& address, const ResourceFound& found, const Failure& failure);
  void findWindowsResourceOfUser(const SmartPtr<dm::User>& user, const ResourceFound& found, const Failure& failure);
  void findWindowsResourceOfUserIdentity(const dm::UserIdentity& user, const ResourceFound& found,
                                         const Failure& failure);
  // The list members: what was found, in their lists' order; identities
  // whose find failed (or whose object is of another class) are left out,
  // and `failure` is never called by their list steps. An empty computer
  // gives an empty list at once, inside the call.
  void findUsersOfComputer(const SmartPtr<dm::Computer>& computer, const ListResult& found, const Failure& failure);
  void findWindowsResourceOfUsers(const SmartPtr<ObjectList>& users, const ListResult& found, const Failure& failure);
  void findResourcesByComputer(const SmartPtr<dm::Computer>& computer, const ListResult& found,
                               const Failure& failure);
  // Pairs each user (in the users' order) with the first resource whose
  // address is the user's resourceIdentity; users without one and
  // resources nobody names are left out. Answers at once, inside the call.
  void zipResourcesAndUser(const SmartPtr<ObjectList>& resources, const SmartPtr<ObjectList>& users,
                           const PairsResult& paired);
  void findUserWithResourcesByUsers(const SmartPtr<ObjectList>& users, const PairsResult& paired,
                                    const Failure& failure);
  void findUserWithResourcesByComputer(const SmartPtr<dm::Computer>& computer, const PairsResult& paired,
                                       const Failure& failure);

  // The company account of a supporter found by the user's identity, and
  // of an inquiry's owner (an unassigned inquiry: hx_DoesNotExists,
  // posted), also by the session name of the inquiry.
  void findCompanyAccountOfUserIdentity(const dm::UserIdentity& user, const CompanyAccountFound& found,
                                        const Failure& failure);
  void findCompanyAccountOfInquiryOwner(const SmartPtr<dm::Inquiry>& inquiry, const CompanyAccountFound& found,
                                        const Failure& failure);
  void findCompanyAccountOfInquiryOwnerBySessionNameIdentity(const dm::SessionNameIdentity& name,
                                                             const CompanyAccountFound& found,
                                                             const Failure& failure);
  // The account's inquiry archive and its assigned computers, walked like
  // its inquiry list.
  void findInquiriesArchiveFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account, const Success& success,
                                              const Failure& failure);
  void findInquiriesArchiveFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                      const Success& success, const Failure& failure);
  void findInquiriesArchiveFromSupporter(const SmartPtr<dm::Supporter>& supporter, const Success& success,
                                         const Failure& failure);
  void findAssignedComputersFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account, const Success& success,
                                               const Failure& failure);
  void findAssignedComputersFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                       const Success& success, const Failure& failure);
  void findAssignedComputersFromCompanyAccountNameIdentity(const dm::CompanyAccountNameIdentity& name,
                                                           const Success& success, const Failure& failure);
  // Find-or-create: the find's error, whatever it is (a time-out too),
  // leads to the creation instead, whose answer is delivered. A creation
  // writes the store's type and version only, so an existing list keeps
  // its entries. The ErrorID of the create members is not used.
  void findOrCreateInquiriesFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account, const Success& success,
                                               const Failure& failure);
  void createInquiriesFromCompanyAccount(hx::ErrorID, const SmartPtr<dm::CompanyAccount>& account,
                                         const Success& success, const Failure& failure);
  void findOrCreateInquiriesFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                       const Success& success, const Failure& failure);
  void findOrCreateInquiriesArchiveFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account,
                                                      const Success& success, const Failure& failure);
  void createInquiriesArchiveFromCompanyAccount(hx::ErrorID, const SmartPtr<dm::CompanyAccount>& account,
                                                const Success& success, const Failure& failure);
  void findOrCreateInquiriesArchiveFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                              const Success& success, const Failure& failure);
  void findOrCreateInquiriesArchiveFromSupporter(const SmartPtr<dm::Supporter>& supporter, const Success& success,
                                                 const Failure& failure);
  void findOrCreateAssignedComputersFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account,
                                                       const Success& success, const Failure& failure);
  void createAssignedComputersFromCompanyAccount(hx::ErrorID, const SmartPtr<dm::CompanyAccount>& account,
                                                 const Success& success, const Failure& failure);
  void findOrCreateAssignedComputersFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                               const Success& success, const Failure& failure);
  void findOrCreateAssignedComputersFromCompanyAccountIdentity(const dm::CompanyAccountNameIdentity& name,
                                                               const Success& success, const Failure& failure);

  // The inquiries a computer's list names (list member), and those of the
  // local computer's list (found on the server first).
  void findInquiriesByComputerInquiries(const SmartPtr<dm::ComputerInquiries>& list, const ListResult& found,
                                        const Failure& failure);
  void findInquiriesByLocalComputer(const SmartPtr<dm::LocalComputer>& computer, const ListResult& found,
                                    const Failure& failure);
  // Session name -> inquiry -> session. A session name no longer alive on
  // the server fails with hx_DoesNotExists, posted, without a find.
  void findSessionName(const dm::SessionNameIdentity& name, const SessionNameFound& found, const Failure& failure);
  void findInquiry(const SmartPtr<dm::SessionName>& name, const InquiryFound& found, const Failure& failure);
  void findInquiryBySessionNameIdentity(const dm::SessionNameIdentity& name, const InquiryFound& found,
                                        const Failure& failure);
  void findSessionByInquiryIdentity(const dm::InquiryIdentity& inquiry, const SessionFound& found,
                                    const Failure& failure);
  void findSessionBySessionNameIdentity(const dm::SessionNameIdentity& name, const SessionFound& found,
                                        const Failure& failure);

  // A new resource view of a computer (a ComputerResources), given by
  // identity (found on the server first) or as the object; later, through
  // one of the callbacks (see ComputerResources).
  void createComputerResourcesByIdentity(const dm::ComputerIdentity& computer, const Success& success,
                                         const Failure& failure);
  void createComputerResourcesByComputer(const SmartPtr<dm::Computer>& computer, const Success& success,
                                         const Failure& failure);

  // The session's local remote-access view, one per session address
  // whichever user asks later: made through the creator of "RemoteAccess"
  // with the session and the user on first use and kept in the local
  // cache (until cleanUpCaches finds nobody else holding it). Empty for an
  // empty session or without such a creator.
  SmartPtr<dm::RemoteAccess> instanceOfCurrentResource(const SmartPtr<dm::Session>& session,
                                                       const SmartPtr<dm::User>& user);
  // The periodic updater for a version range and role, and for this
  // product's current ones, from the facade's periodic-updater factory;
  // empty without one (the isolated set-up).
  using VersionRange = std::pair<tirem::VersionInfo, tirem::VersionInfo>;
  SmartPtr<dm::PeriodicUpdater> instanceOfPeriodicUpdater(const VersionRange& versions, tirem::COMPONENT_ROLE role);
  SmartPtr<dm::PeriodicUpdater> instanceOfPeriodicUpdaterWithCurrentProperties();

  bool isConstructed() const { return mConstructed; }
  bool isFinishing() const { return mFinishing; }

private:
  // False (after posting the refusal) before construction ended or once
  // destruction began.
  bool mayFind(const Failure& failure);
  bool connected(const Failure& failure);
  // mayFind, then connected: the guard of the members that start a
  // factory or reach the server.
  bool mayWork(const Failure& failure);
  // The members' answer of an empty list: at once for an empty input,
  // posted otherwise (the isolated set-up).
  static void answerNone(const ListResult& result);
  void postPairs(const PairsResult& paired);
  // An error callback that goes on to `next` with the error while the
  // facade lives, and does nothing once its destruction began.
  Failure orElse(const Failure& next);
  // The reply time-out of the RPC calls: a find answers through a
  // subscription, which has none of its own.
  unsigned int replyTimeOutMs() const;
  // Lets the pair answer once: the first of success, failure and, after
  // the reply time-out without either, failure with sl_TimeOut.
  void answerWithinReplyTimeOut(Success& success, Failure& failure);
  // The find-or-create members over the table of an account's lists.
  void findOrCreateList(const AccountList& list, const SmartPtr<dm::CompanyAccount>& account, Success success,
                        Failure failure);
  void createList(const AccountList& list, const SmartPtr<dm::CompanyAccount>& account, const Success& success,
                  const Failure& failure);
  void findOrCreateListOfAccount(const AccountList& list, const dm::CompanyAccountIdentity& account,
                                 Success success, Failure failure);
  void postFailure(const Failure& failure, hx::ErrorID error);
  void postList(const ListResult& result);

  ::service::ServiceRepository* mServices = nullptr;
  std::unique_ptr<LocalDO_Repository> mLocal;
  std::unique_ptr<DistributedDO_Repository> mDistributed;
  std::unique_ptr<ServerDO_Repository> mServer;
  SmartPtr<PeriodicUpdaterFactory> mUpdaterFactory;
  bool mConstructed = false;
  bool mFinishing = false;
  hx::delegate::signal<void()> mNoLink;
  std::optional<hx::AliveCheck> mLifesign;
  RdModelMaker mRdModelMaker;
  ComputerInquiriesFinder mComputerInquiriesFinder;
  std::unique_ptr<CompoundFactories> mFactories;
};

}  // namespace application::service
