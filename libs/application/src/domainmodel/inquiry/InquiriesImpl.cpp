#include "domainmodel/inquiry/InquiriesImpl.h"

#include "domainmodel/ServerKeys.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/user/OnOwnThread.h"
#include "domainmodel/user/User.h"
#include "presentation/AsJsonString.h"
#include "service/DO_Repository.h"
#include "service/DomainObjectCreator.h"

#include <QCoreApplication>

#include <limits>

namespace application::dm {

namespace {
// Makes the list under another registered name.
class ComputerListCreator : public service::DomainObjectCreator::CreatorBase {
public:
  std::string getVersion() const override { return ComputerInquiries::cVersion; }
  std::string getType() const override { return ComputerInquiries::cTypeName; }
  SmartPtr<DomainObject> create() const override { return SmartPtr<DomainObject>(new InquiriesImpl()); }
};

std::string closingMessage()
{
  // Posting texts are UTF-8 like every text the chat views and the session
  // log read (a translation may hold letters beyond ASCII).
  return QCoreApplication::translate("application::dm::Inquiries", "Der Supportfall wurde geschlossen.")
      .toUtf8()
      .toStdString();
}
}  // namespace

InquiriesImpl::InquiriesImpl() = default;

InquiriesImpl::~InquiriesImpl() { disconnect_all(); }

void InquiriesImpl::registerTypes(service::DomainObjectCreator& creator)
{
  creator.registerType<InquiriesImpl>();
  creator.registerType(SmartPtr<service::DomainObjectCreator::CreatorBase>(new ComputerListCreator()));
}

void InquiriesImpl::onShutdownBegin()
{
  disconnect_all();
  ServerDO::onShutdownBegin();
}

std::string InquiriesImpl::entryKey(const Identity& inquiry)
{
  return ServerKeys::createKey(inquiry.type(), inquiry.name());
}

std::string InquiriesImpl::counterKey() { return ServerKeys::createKey(cCounterKeyParts[0], cCounterKeyParts[1]); }

bool InquiriesImpl::isOfType(const std::string& key, const std::string& type)
{
  const auto parts = ServerKeys::splitKey(key);
  return !parts.empty() && parts.front() == type;
}

int InquiriesImpl::addInquiryPersistant(const SmartPtr<Inquiry>& inquiry)
{
  if (!inquiry) return 0;
  const Identity identity(inquiry->getIdentity());
  setPersistantKey(entryKey(identity), identity);
  return 0;
}

void InquiriesImpl::eraseFromList(const InquiryIdentity& inquiry) { eraseKey(entryKey(Identity(inquiry))); }

IdentitiesBase<Identity> InquiriesImpl::inquiryTreatments() const
{
  IdentitiesBase<Identity> identities;
  for (const std::string& key : get())
    if (isOfType(key, cInquiryType)) identities.push_back(Identity(get(key)));
  return identities;
}

std::uint32_t InquiriesImpl::getInquiryID_AndRaiseIt()
{
  std::uint32_t number = 1;
  getAsValue(number, counterKey());
  // 0 is an inquiry without a number: the counter goes round to 1.
  if (number == 0) number = 1;
  const std::uint32_t next = number == std::numeric_limits<std::uint32_t>::max() ? 1 : number + 1;
  setPersistantKey(counterKey(), sl::asJsonString<unsigned int>(next));
  return number;
}

bool InquiriesImpl::isConnectedToServer() const
{
  return syncState() == (ALIVE_ON_SERVER | CONNECTED_TO_SERVER);
}

// ---- closing a support case ---------------------------------------------------

void InquiriesImpl::closeInquiry(const InquiryIdentity& inquiry, const SmartPtr<User>& user)
{
  service::DO_Repository* facade = repository();
  if (!facade) return;
  const SmartPtr<InquiriesImpl> self(this);
  facade->findOnServer<Inquiry>(Identity(inquiry), onOwnThread<SmartPtr<Inquiry>>(this, [self, user](const SmartPtr<Inquiry>& found) {
                                  self->onInquiryForFinishFound(found, user);
                                }),
                                service::DO_Repository::Failure());
}

void InquiriesImpl::onInquiryForFinishFound(const SmartPtr<Inquiry>& inquiry, const SmartPtr<User>& user)
{
  if (!inquiry) return;
  const SmartPtr<InquiriesImpl> self(this);
  const auto finished = onOwnThread<hx::ErrorID>(
      this, [self, inquiry, user](hx::ErrorID error) { self->onSessionFinished(error, inquiry, user); });
  inquiry->finishSession([finished] { finished(hx::NoError); }, finished);
}

void InquiriesImpl::onSessionFinished(hx::ErrorID, const SmartPtr<Inquiry>& inquiry, const SmartPtr<User>& user)
{
  service::DO_Repository* facade = repository();
  if (!facade) return onCloseError(hx::sl_ObjectIsFinishing, inquiry);
  const SmartPtr<InquiriesImpl> self(this);
  facade->findChat(Identity(inquiry->historyIdentity()),
                   facade->chain<Chat>(onOwnThread<SmartPtr<Chat>>(this, [self, inquiry, user](const SmartPtr<Chat>& chat) {
                                         self->onChatFoundForClosingMessage(chat, inquiry, user);
                                       }),
                                       onOwnThread<hx::ErrorID>(this, [self, inquiry](hx::ErrorID error) {
                                         self->onCloseError(error, inquiry);
                                       })),
                   onOwnThread<hx::ErrorID>(this, [self, inquiry](hx::ErrorID error) { self->onCloseError(error, inquiry); }));
}

void InquiriesImpl::onChatFoundForClosingMessage(const SmartPtr<Chat>& chat, const SmartPtr<Inquiry>& inquiry,
                                                 const SmartPtr<User>& user)
{
  // Only the close that finds it still open writes the message.
  if (chat && inquiry->isOpen())
    chat->postChat(user ? user->displayName() : std::string(), user ? user->userIdentity() : UserIdentity(),
                   closingMessage());
  inquiry->close();
}

void InquiriesImpl::onCloseError(hx::ErrorID, const SmartPtr<Inquiry>& inquiry)
{
  if (inquiry) inquiry->close();
}

// ---- erasing --------------------------------------------------------------------

void InquiriesImpl::eraseInquiry(const InquiryIdentity& inquiry)
{
  if (service::DO_Repository* facade = repository()) {
    const SmartPtr<InquiriesImpl> self(this);
    facade->findOnServer<Inquiry>(Identity(inquiry), onOwnThread<SmartPtr<Inquiry>>(this, [self](const SmartPtr<Inquiry>& found) {
                                    self->destroyInquiry(found);
                                  }),
                                  service::DO_Repository::Failure());
  }
  // At once: the entry goes whether or not the inquiry is found.
  eraseFromList(inquiry);
}

void InquiriesImpl::destroyInquiry(const SmartPtr<Inquiry>& inquiry)
{
  if (service::DO_Repository* facade = repository())
    facade->destroyInquiry(inquiry, [] {}, service::DO_Repository::Failure());
}

}  // namespace application::dm
