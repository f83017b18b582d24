#pragma once
// application::dm::InquiriesRdModelProjection ("InquiriesRdModelProjection",
// "1.0"): the read model of all inquiries of one company, for a
// supporter's program. It holds a live read model for every inquiry of the
// company's list and an archived one for every entry of the company's
// archive, follows both through their change notifications and relays every
// change of a held model as its own. Over the held models it answers the
// supporter's selections, ends the sessions assigned to a supporter and
// restores an archived inquiry on demand.
//
// Read models are made asynchronously through the repository; a result is
// taken only while its identity is still marked as in creation, so that an
// identity that left the list (or the archive) meanwhile drops its late
// model. An inquiry that stands in the list and in the archive at once is
// seen through its live model by every query.
//
// The list and the archive are handed over with the two setters before
// creation is done; until the first change notification of either no model
// is held. Nothing here reports an error: failed creations are retried at
// the next notification, and a failed restoration never calls back.
//
// Thread rule: the thread that owns the domain model; no locks.
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/IdentitiesBase.h"
#include "domainmodel/Identity.h"
#include "domainmodel/inquiry/InquiryIdentity.h"
#include "domainmodel/session/SessionIdentity.h"
#include "ErrorID.h"

#include <boost/function.hpp>

#include <map>
#include <set>
#include <utility>

namespace application::dm {

class Inquiries;
class InquiriesArchive;
class InquiryArchived;
class InquiryRdModelProjection;
class Supporter;

class InquiriesRdModelProjection : public DomainObjectTraits<LocalObject>,
                                   public hx::delegate::CallBack,
                                   public DO_Shortcuts {
public:
  static constexpr const char* cTypeName = "InquiriesRdModelProjection";
  static constexpr const char* cVersion = "1.0";
  // The name of the service that restores one inquiry: this prefix and the
  // inquiry's identity text.
  static constexpr const char* cDearchiverPrefix = "Dearchiver~for~";

  using ModelPtr = SmartPtr<InquiryRdModelProjection>;
  using Models = std::map<InquiryIdentity, ModelPtr>;
  using ModelCallback = boost::function<void(const ModelPtr&)>;
  using Identities = IdentitiesBase<Identity>;
  using SessionIdentities = IdentitiesBase<Identity>;

  // Orders (identity, model) entries by identity text.
  struct InquiryModelSorter {
    bool operator()(const Models::value_type& a, const Models::value_type& b) const { return a.first < b.first; }
  };

  InquiriesRdModelProjection();
  ~InquiriesRdModelProjection() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  // Follows the list and the archive; builds nothing yet.
  void onCreationDone() override;
  // Ends every subscription (list, archive, held models).
  void onShutdownBegin() override;
  void notifyChange() override;

  void set(const SmartPtr<Inquiries>& inquiries) { mInquiries = inquiries; }
  void set(const SmartPtr<InquiriesArchive>& archive) { mArchive = archive; }
  const SmartPtr<Inquiries>& inquiries() const { return mInquiries; }
  const SmartPtr<InquiriesArchive>& archive() const { return mArchive; }

  // ---- queries over the union of live and archived models --------------
  Models inquiryModels() const;
  unsigned numOfInquiriesWithSession() const;
  unsigned numOfActiveInquiryModels() const { return static_cast<unsigned>(mActiveModels.size()); }
  SessionIdentities sessionIdentitiesOwnedBySupporter(const SmartPtr<Supporter>& supporter) const;
  SessionIdentities sessionIdentitiesOwnedBySupporterInstance(const SmartPtr<Supporter>& supporter) const;
  SessionIdentities sessionIdentitiesParticipatedBySupporter(const SmartPtr<Supporter>& supporter) const;
  unsigned numOfSessionsBySupporter(const SmartPtr<Supporter>& supporter) const;
  Models inquiryModelsFromOfThisSupporter(const SmartPtr<Supporter>& supporter) const;
  Models inquiryModelsWithSessionParticipatedBySupporter(const SmartPtr<Supporter>& supporter) const;
  Models inquiryModelsExceptOfThisSupporter(const SmartPtr<Supporter>& supporter) const;
  // Live models only; empty when none carries the session.
  ModelPtr inquiryModelBySessionIdentity(const SessionIdentity& session) const;
  // The live model, else the archived one, else empty.
  ModelPtr inquiryModelByIdentity(const InquiryIdentity& inquiry) const;
  bool has(const InquiryIdentity& inquiry) const { return mActiveModels.count(inquiry) != 0; }
  bool isConnectedToServer() const;
  // The list's identities merged with the archive's (sorted-set union; an
  // identity in both stands once, from the list).
  Identities getAllInquiryIdentities() const;

  // ---- actions ------------------------------------------------------------
  // Finishes the session of every live inquiry assigned to the supporter
  // (by user identity); one report after all finishes answered: onError
  // with the first error, else onSuccess (posted when nothing was started).
  void closeAllSessionsOfSupporter(const SmartPtr<Supporter>& supporter, const boost::function<void()>& onSuccess,
                                   const boost::function<void(hx::ErrorID)>& onError);
  // The live model, posted; without one the inquiry is restored from the
  // archive first (a failed restoration never calls back).
  void findOrCreateActiveInquiry(const InquiryIdentity& inquiry, const ModelCallback& callback);
  void dearchiveInquiry(const InquiryIdentity& inquiry, const ModelCallback& callback);
  // hx_DoesNotExists erases the identity from the company list; any other
  // error does nothing.
  void removeEntryIfNotExisting(hx::ErrorID error, const InquiryIdentity& inquiry);

  // ---- the steps, called through the object's own connections ----------
  void onInquiriesChange();
  void addArchivedInquiry(const SmartPtr<InquiryArchived>& entry);
  void insertActiveRdModelProjection(const ModelPtr& model);
  void insertArchivedRdModelProjection(const ModelPtr& model);
  void onCreationActiveModelFailure(hx::ErrorID error, const InquiryIdentity& inquiry);
  void onCreationArchivedModelFailure(hx::ErrorID error, const InquiryIdentity& inquiry);
  void onInquiryRestored(const SmartPtr<DomainObject>& inquiry, const ModelCallback& callback);

private:
  using IdentitySet = std::set<InquiryIdentity>;

  IdentitySet listed() const;
  IdentitySet archived() const;
  IdentitySet getActiveInquiriesToAdd() const;
  IdentitySet getArchivedInquiriesToAdd() const;
  IdentitySet getActiveInquiriesToRemove() const;
  IdentitySet getArchivedInquiriesToRemove() const;
  void addInquiryModel(const IdentitySet& inquiries);
  void addInquiryModel(const InquiryIdentity& inquiry);
  void addArchivedInquiryModel(const IdentitySet& inquiries);
  void removeInquiryModel(const IdentitySet& inquiries);
  void removeInquiryModel(const InquiryIdentity& inquiry);
  void removeArchivedInquiryModel(const IdentitySet& inquiries);
  void removeArchivedInquiryModel(const InquiryIdentity& inquiry);
  // Takes the model when its identity is still marked in `creations`.
  void insert(const ModelPtr& model, Models& models, Models& creations);
  // The models of the union that `pick` selects, keyed by their identity.
  template <class Pick>
  Models select(Pick pick) const;
  template <class Pick>
  SessionIdentities sessionsOf(Pick pick) const;

  SmartPtr<Inquiries> mInquiries;
  SmartPtr<InquiriesArchive> mArchive;
  Models mActiveModels;
  Models mActiveModelsInCreation;
  Models mArchivedModels;
  Models mArchivedModelsInCreation;
};

}  // namespace application::dm
