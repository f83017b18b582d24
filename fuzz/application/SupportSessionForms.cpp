// A support session's stored form arrives from the owner's process inside a
// published text, and the parameters of its remote functions from any
// program that calls them; both may be anything. The first byte picks what
// is read: the stored form as a copy takes it (the stored version picked by
// the second byte) and through a JSON and an XML message, or the
// parameters of one of the functions, decoded as the receiver decodes them
// and handed to the function of a session that was never set up. Nothing
// may crash or throw beyond the message's own error; a copy only ever
// stands open or closed.
#include "MessageFuzzing.h"
#include "RemoteParameters.h"
#include "domainmodel/log/LogEvent.h"
#include "domainmodel/session/SessionImpl.h"
#include "presentation/ArgCoder.h"
#include "startup/VersionInfo.h"
#include "support/MainThreadQueue.h"

#include <cstdlib>
#include <tuple>

namespace {

using application::dm::LogEvent;
using application::dm::SessionImpl;
using application::dm::UserIdentity;

void readStoredForm(const std::string& text, const char* version)
{
  SmartPtr<SessionImpl> copy(new SessionImpl());
  (void)copy->fromJsonString(text, version);
  fuzzing::readFromJsonAndXml(text, [&copy, version](sl::Message& m) {
    copy->deserialize(m, tirem::VersionInfo(version));
  });
  if (copy->state() != application::dm::SESSION_NOT_CREATED && copy->state() != application::dm::SESSION_OPEN &&
      copy->state() != application::dm::SESSION_CLOSED)
    std::abort();
  (void)copy->participantsWithOwner();
  (void)copy->currentPresentingParticipantIdentity();
  (void)copy->asJsonString();
}

void callWith(const std::string& text, unsigned function)
{
  SmartPtr<SessionImpl> session(new SessionImpl());
  const SessionImpl::Result ok = [](const std::string&) {};
  const SessionImpl::Failure err = [](hx::ErrorID) {};
  const std::string caller = session->localCaller();
  if (function == 0) {
    LogEvent event;
    if (fuzzing::decodeParameter(text, event)) session->logToSession(caller, event, ok, err);
    return;
  }
  UserIdentity identity;
  if (!fuzzing::decodeParameter(text, identity)) return;
  switch (function % 8) {
    case 1: session->startPresentScreen(caller, identity, ok, err); break;
    case 2: session->stopPresentScreen(caller, identity, ok, err); break;
    case 3: session->startControlingPresenter(caller, identity, ok, err); break;
    case 4: session->stopControlingPresenter(caller, identity, ok, err); break;
    case 5: session->grantAccess(caller, identity, ok, err); break;
    case 6: session->revokeAccess(caller, identity, ok, err); break;
    default: session->emergencyRemoteAccessStop(caller, identity, ok, err); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  static application::testing::MainThreadQueue main;
  if (size < 2) return 0;
  const std::string text = fuzzing::textOf(data + 2, size - 2);
  static const char* const versions[] = {"1.0", "1.1", "0.0.0.0", "", "2.7", "*"};
  if (data[0] % 2 == 0)
    readStoredForm(text, versions[data[1] % 6]);
  else
    callWith(text, data[1] % 8);
  main.drain();
  return 0;
}
