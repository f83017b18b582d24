#include "domainmodel/inquiry/InquiriesRdModelProjection.h"

#include "delegate/SyncCallbacks.h"
#include "delegate/Signal.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiriesDearchiveService.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"
#include "threading/Post.h"
#include "threading/ThreadInfo.h"

#include <algorithm>
#include <iterator>

namespace application::dm {

namespace {
using Identities = InquiriesRdModelProjection::Identities;

SmartPtr<User> asUser(const SmartPtr<Supporter>& supporter) { return SmartPtr<User>(supporter.get()); }

template <class Keys>
std::set<InquiryIdentity> sortedSet(const Keys& keys)
{
  std::set<InquiryIdentity> set;
  for (const auto& key : keys) set.insert(InquiryIdentity(key));
  return set;
}

template <class Map>
std::set<InquiryIdentity> keysOf(const Map& map)
{
  std::set<InquiryIdentity> keys;
  for (const auto& entry : map) keys.insert(entry.first);
  return keys;
}

std::set<InquiryIdentity> minus(const std::set<InquiryIdentity>& a, const std::set<InquiryIdentity>& b)
{
  std::set<InquiryIdentity> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
  return out;
}
}  // namespace

InquiriesRdModelProjection::InquiriesRdModelProjection() = default;

InquiriesRdModelProjection::~InquiriesRdModelProjection()
{
  disconnect_all();
  // The maps go with their models first, then the archive and the list.
  mActiveModels.clear();
  mActiveModelsInCreation.clear();
  mArchivedModels.clear();
  mArchivedModelsInCreation.clear();
  mArchive.reset();
  mInquiries.reset();
}

void InquiriesRdModelProjection::onCreationDone()
{
  // Connected without announcing: the first models come with the first
  // change notification of the list or the archive.
  const SmartPtr<hx::threading::ThreadInfo> thread = hx::threading::currentThreadInfo();
  if (mInquiries)
    mInquiries->changeSignal().connect(this, &InquiriesRdModelProjection::onInquiriesChange, thread);
  if (mArchive) mArchive->changeSignal().connect(this, &InquiriesRdModelProjection::onInquiriesChange, thread);
  DomainObjectTraits<LocalObject>::onCreationDone();
}

void InquiriesRdModelProjection::onShutdownBegin()
{
  disconnect_all();
  DomainObjectTraits<LocalObject>::onShutdownBegin();
}

void InquiriesRdModelProjection::notifyChange() { hx::delegate::Observable::notifyChange(); }

// ---- following the list and the archive ----------------------------------

InquiriesRdModelProjection::IdentitySet InquiriesRdModelProjection::listed() const
{
  return mInquiries ? sortedSet(mInquiries->inquiryTreatments()) : IdentitySet();
}

InquiriesRdModelProjection::IdentitySet InquiriesRdModelProjection::archived() const
{
  return mArchive ? sortedSet(mArchive->inquiryIdentities()) : IdentitySet();
}

void InquiriesRdModelProjection::onInquiriesChange()
{
  if (!isLive()) return;
  // Each step reads the list or the archive afresh.
  addInquiryModel(getActiveInquiriesToAdd());
  addArchivedInquiryModel(getArchivedInquiriesToAdd());
  removeInquiryModel(getActiveInquiriesToRemove());
  removeArchivedInquiryModel(getArchivedInquiriesToRemove());
}

InquiriesRdModelProjection::IdentitySet InquiriesRdModelProjection::getActiveInquiriesToAdd() const
{
  return minus(listed(), keysOf(mActiveModels));
}

// An inquiry whose live model is being started in this pass (it came back
// to the list) gets no archived model again meanwhile: its archived model
// was dropped for the live one a step before.
InquiriesRdModelProjection::IdentitySet InquiriesRdModelProjection::getArchivedInquiriesToAdd() const
{
  return minus(minus(archived(), keysOf(mArchivedModels)), keysOf(mActiveModelsInCreation));
}

// An identity whose model is still being made counts as held here: leaving
// the list must cancel its creation, or the late model would be taken for
// an inquiry that is gone.
InquiriesRdModelProjection::IdentitySet InquiriesRdModelProjection::getActiveInquiriesToRemove() const
{
  IdentitySet held = keysOf(mActiveModels);
  for (const auto& entry : mActiveModelsInCreation) held.insert(entry.first);
  return minus(held, listed());
}

InquiriesRdModelProjection::IdentitySet InquiriesRdModelProjection::getArchivedInquiriesToRemove() const
{
  IdentitySet held = keysOf(mArchivedModels);
  for (const auto& entry : mArchivedModelsInCreation) held.insert(entry.first);
  return minus(held, archived());
}

void InquiriesRdModelProjection::addInquiryModel(const IdentitySet& inquiries)
{
  for (const InquiryIdentity& inquiry : inquiries) {
    mArchivedModels.erase(inquiry);
    mArchivedModelsInCreation.erase(inquiry);
    addInquiryModel(inquiry);
  }
}

void InquiriesRdModelProjection::addInquiryModel(const InquiryIdentity& inquiry)
{
  if (mActiveModelsInCreation.count(inquiry) != 0 || !repository()) return;
  mActiveModelsInCreation.emplace(inquiry, ModelPtr());
  using Made = hx::delegate::signal<void(const ModelPtr&)>;
  using Failed = hx::delegate::signal<void(hx::ErrorID, const InquiryIdentity&)>;
  const SmartPtr<hx::threading::ThreadInfo> thread = hx::threading::currentThreadInfo();
  repository()->createInquiryRdModelProjection(
      inquiry,
      hx::delegate::ABind0<Made>(
          hx::delegate::bind(this, &InquiriesRdModelProjection::insertActiveRdModelProjection, thread)),
      hx::delegate::ABind1<Failed, InquiryIdentity>(
          hx::delegate::bind(this, &InquiriesRdModelProjection::onCreationActiveModelFailure, thread), inquiry));
}

void InquiriesRdModelProjection::addArchivedInquiryModel(const IdentitySet& inquiries)
{
  for (const InquiryIdentity& inquiry : inquiries)
    if (const SmartPtr<InquiryArchived> entry = mArchive->archivedInquiry(inquiry)) addArchivedInquiry(entry);
}

void InquiriesRdModelProjection::addArchivedInquiry(const SmartPtr<InquiryArchived>& entry)
{
  if (!entry || !isLive() || !repository()) return;
  const InquiryIdentity inquiry(entry->identity());
  if (mArchivedModelsInCreation.count(inquiry) != 0) return;
  mArchivedModelsInCreation.emplace(inquiry, ModelPtr());
  using Made = hx::delegate::signal<void(const ModelPtr&)>;
  using Failed = hx::delegate::signal<void(hx::ErrorID, const InquiryIdentity&)>;
  const SmartPtr<hx::threading::ThreadInfo> thread = hx::threading::currentThreadInfo();
  repository()->createInquiryRdModelProjection(
      entry,
      hx::delegate::ABind0<Made>(
          hx::delegate::bind(this, &InquiriesRdModelProjection::insertArchivedRdModelProjection, thread)),
      hx::delegate::ABind1<Failed, InquiryIdentity>(
          hx::delegate::bind(this, &InquiriesRdModelProjection::onCreationArchivedModelFailure, thread), inquiry));
}

void InquiriesRdModelProjection::removeInquiryModel(const IdentitySet& inquiries)
{
  for (const InquiryIdentity& inquiry : inquiries) removeInquiryModel(inquiry);
}

void InquiriesRdModelProjection::removeInquiryModel(const InquiryIdentity& inquiry)
{
  const auto found = mActiveModels.find(inquiry);
  const ModelPtr model = found != mActiveModels.end() ? found->second : ModelPtr();
  // The repository may keep the live model for others: its changes are no
  // longer ours.
  if (model) model->changeSignal().disconnect(this);
  if (mArchivedModels.count(inquiry) == 0) {
    const bool held = found != mActiveModels.end();
    mActiveModels.erase(inquiry);
    mActiveModelsInCreation.erase(inquiry);
    if (held) notifyChange();
    return;
  }
  // Moving to the archive: the live model goes silently, since the
  // archived one already shows the inquiry; an entry is rebuilt from the
  // live inquiry (not written to the archive).
  mActiveModelsInCreation.erase(inquiry);
  if (found == mActiveModels.end()) return;
  mActiveModels.erase(found);
  if (model && model->inquiry()) {
    using Built = hx::delegate::signal<void(const SmartPtr<InquiryArchived>&)>;
    InquiryArchived::create(
        hx::delegate::ABind0<Built>(hx::delegate::bind(this, &InquiriesRdModelProjection::addArchivedInquiry,
                                                       hx::threading::currentThreadInfo())),
        InquiryArchived::Failure(), repository(), model->inquiry());
  }
}

void InquiriesRdModelProjection::removeArchivedInquiryModel(const IdentitySet& inquiries)
{
  for (const InquiryIdentity& inquiry : inquiries) removeArchivedInquiryModel(inquiry);
}

void InquiriesRdModelProjection::removeArchivedInquiryModel(const InquiryIdentity& inquiry)
{
  const auto found = mArchivedModels.find(inquiry);
  const bool held = found != mArchivedModels.end();
  if (held && found->second) found->second->changeSignal().disconnect(this);
  mArchivedModels.erase(inquiry);
  mArchivedModelsInCreation.erase(inquiry);
  if (mActiveModels.count(inquiry) == 0) {
    if (held) notifyChange();
    return;
  }
  addInquiryModel(inquiry);
}

void InquiriesRdModelProjection::insert(const ModelPtr& model, Models& models, Models& creations)
{
  if (!model || !isLive()) return;
  const InquiryIdentity key = model->identity();
  if (creations.count(key) == 0) return;
  const bool inserted = models.emplace(key, model).second;
  creations.erase(key);
  // The insertion itself is no change; the model's later changes are.
  if (inserted)
    model->changeSignal().connect(this, &InquiriesRdModelProjection::notifyChange,
                                  hx::threading::currentThreadInfo());
}

void InquiriesRdModelProjection::insertActiveRdModelProjection(const ModelPtr& model)
{
  insert(model, mActiveModels, mActiveModelsInCreation);
}

void InquiriesRdModelProjection::insertArchivedRdModelProjection(const ModelPtr& model)
{
  insert(model, mArchivedModels, mArchivedModelsInCreation);
}

void InquiriesRdModelProjection::onCreationActiveModelFailure(hx::ErrorID error, const InquiryIdentity& inquiry)
{
  removeEntryIfNotExisting(error, inquiry);
  mActiveModelsInCreation.erase(inquiry);
}

void InquiriesRdModelProjection::onCreationArchivedModelFailure(hx::ErrorID, const InquiryIdentity& inquiry)
{
  mArchivedModelsInCreation.erase(inquiry);
}

void InquiriesRdModelProjection::removeEntryIfNotExisting(hx::ErrorID error, const InquiryIdentity& inquiry)
{
  if (error == hx::hx_DoesNotExists && mInquiries) mInquiries->eraseFromList(inquiry);
}

// ---- queries ---------------------------------------------------------------

InquiriesRdModelProjection::Models InquiriesRdModelProjection::inquiryModels() const
{
  // On an identity in both maps the merge meets the live entry first, and
  // the map keeps the first of equal keys.
  Models all;
  std::merge(mActiveModels.begin(), mActiveModels.end(), mArchivedModels.begin(), mArchivedModels.end(),
             std::inserter(all, all.end()), InquiryModelSorter());
  return all;
}

template <class Pick>
InquiriesRdModelProjection::Models InquiriesRdModelProjection::select(Pick pick) const
{
  Models picked;
  for (const auto& [identity, model] : inquiryModels())
    if (model && model->isValid() && pick(*model)) picked.emplace(model->identity(), model);
  return picked;
}

template <class Pick>
InquiriesRdModelProjection::SessionIdentities InquiriesRdModelProjection::sessionsOf(Pick pick) const
{
  SessionIdentities sessions;
  for (const auto& [identity, model] : inquiryModels())
    if (model && model->isValid() && model->hasAssignedSession() && pick(*model))
      sessions.push_back(model->assignedSessionIdentity());
  return sessions;
}

unsigned InquiriesRdModelProjection::numOfInquiriesWithSession() const
{
  return static_cast<unsigned>(
      select([](const InquiryRdModelProjection& model) { return model.isWithActiveRemoteAccess(); }).size());
}

InquiriesRdModelProjection::SessionIdentities InquiriesRdModelProjection::sessionIdentitiesOwnedBySupporter(
    const SmartPtr<Supporter>& supporter) const
{
  return sessionsOf([&](const InquiryRdModelProjection& model) { return model.isReservedSupporter(supporter); });
}

InquiriesRdModelProjection::SessionIdentities InquiriesRdModelProjection::sessionIdentitiesOwnedBySupporterInstance(
    const SmartPtr<Supporter>& supporter) const
{
  return sessionsOf(
      [&](const InquiryRdModelProjection& model) { return model.isAssignedSupporterIdentity(supporter); });
}

InquiriesRdModelProjection::SessionIdentities InquiriesRdModelProjection::sessionIdentitiesParticipatedBySupporter(
    const SmartPtr<Supporter>& supporter) const
{
  return sessionsOf([&](const InquiryRdModelProjection& model) {
    const SmartPtr<Session> session = model.assignedSession();
    return !model.isAssignedSupporter(supporter) && session && session->isSessionParticipant(asUser(supporter));
  });
}

unsigned InquiriesRdModelProjection::numOfSessionsBySupporter(const SmartPtr<Supporter>& supporter) const
{
  return static_cast<unsigned>(sessionIdentitiesOwnedBySupporter(supporter).size());
}

InquiriesRdModelProjection::Models InquiriesRdModelProjection::inquiryModelsFromOfThisSupporter(
    const SmartPtr<Supporter>& supporter) const
{
  return select([&](const InquiryRdModelProjection& model) { return model.isReservedSupporter(supporter); });
}

InquiriesRdModelProjection::Models InquiriesRdModelProjection::inquiryModelsWithSessionParticipatedBySupporter(
    const SmartPtr<Supporter>& supporter) const
{
  return select([&](const InquiryRdModelProjection& model) {
    if (!model.hasAssignedSession()) return false;
    if (model.isAssignedSupporter(supporter)) return true;
    const SmartPtr<Inquiry> inquiry = model.inquiry();
    return inquiry && inquiry->isClientOfInquiry(asUser(supporter));
  });
}

InquiriesRdModelProjection::Models InquiriesRdModelProjection::inquiryModelsExceptOfThisSupporter(
    const SmartPtr<Supporter>& supporter) const
{
  return select([&](const InquiryRdModelProjection& model) { return !model.isAssignedSupporter(supporter); });
}

InquiriesRdModelProjection::ModelPtr InquiriesRdModelProjection::inquiryModelBySessionIdentity(
    const SessionIdentity& session) const
{
  for (const auto& [identity, model] : mActiveModels)
    if (model && model->assignedSessionIdentity() == session) return model;
  return ModelPtr();
}

InquiriesRdModelProjection::ModelPtr InquiriesRdModelProjection::inquiryModelByIdentity(
    const InquiryIdentity& inquiry) const
{
  if (const auto active = mActiveModels.find(inquiry); active != mActiveModels.end()) return active->second;
  if (const auto archivedModel = mArchivedModels.find(inquiry); archivedModel != mArchivedModels.end())
    return archivedModel->second;
  return ModelPtr();
}

bool InquiriesRdModelProjection::isConnectedToServer() const
{
  return mInquiries && mInquiries->isConnectedToServer();
}

InquiriesRdModelProjection::Identities InquiriesRdModelProjection::getAllInquiryIdentities() const
{
  const Identities fromList = mInquiries ? mInquiries->inquiryTreatments() : Identities();
  const std::deque<Identity> fromArchive = mArchive ? mArchive->inquiryIdentities() : std::deque<Identity>();
  Identities all;
  std::set_union(fromList.begin(), fromList.end(), fromArchive.begin(), fromArchive.end(), std::back_inserter(all));
  return all;
}

// ---- actions ---------------------------------------------------------------

void InquiriesRdModelProjection::closeAllSessionsOfSupporter(const SmartPtr<Supporter>& supporter,
                                                             const boost::function<void()>& onSuccess,
                                                             const boost::function<void(hx::ErrorID)>& onError)
{
  const SessionIdentities sessions = sessionIdentitiesOwnedBySupporterInstance(supporter);
  const SmartPtr<hx::delegate::SyncCallbacks> join(new hx::delegate::SyncCallbacks(onSuccess, onError));
  for (const Identity& session : sessions) {
    const ModelPtr model = inquiryModelBySessionIdentity(SessionIdentity(session));
    if (!model || !model->assignedSession() || !model->inquiry()) continue;
    if (auto* own = dynamic_cast<SessionImpl*>(model->assignedSession().get())) own->ignoreRemainingComments();
    model->inquiry()->finishSession(join->bindSuccess(), join->bindError());
  }
  join->triggerUpdate();
}

void InquiriesRdModelProjection::findOrCreateActiveInquiry(const InquiryIdentity& inquiry,
                                                           const ModelCallback& callback)
{
  const auto held = mActiveModels.find(inquiry);
  if (held == mActiveModels.end()) return dearchiveInquiry(inquiry, callback);
  if (callback.empty()) return;
  const ModelPtr model = held->second;
  hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
      hx::delegate::bind_w_args(boost::function<void()>([callback, model] { callback(model); }))));
}

void InquiriesRdModelProjection::dearchiveInquiry(const InquiryIdentity& inquiry, const ModelCallback& callback)
{
  if (!repository()) return;
  const SmartPtr<InquiriesDearchiveService> service = repository()->createLocal_w_Name<InquiriesDearchiveService>(
      std::string(cDearchiverPrefix) + inquiry, mInquiries, mArchive);
  if (!service) return;
  using Restored = hx::delegate::signal<void(const SmartPtr<DomainObject>&, const ModelCallback&)>;
  service->startDearchiving(inquiry, hx::delegate::ABind1<Restored, ModelCallback>(
                                         hx::delegate::bind(this, &InquiriesRdModelProjection::onInquiryRestored,
                                                            hx::threading::currentThreadInfo()),
                                         callback));
}

void InquiriesRdModelProjection::onInquiryRestored(const SmartPtr<DomainObject>& restored,
                                                   const ModelCallback& callback)
{
  const SmartPtr<Inquiry> inquiry(dynamic_cast<Inquiry*>(restored.get()));
  if (!inquiry || !repository()) return;
  repository()->createInquiryRdModelProjection(inquiry, callback, service::DO_Repository::Failure());
}

}  // namespace application::dm
