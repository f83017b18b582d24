// The session's end progression, its mirror of the recorder and its report
// on the presenting user. Not there yet: these handlers are connected by the
// set-up, and until they are filled in a closing session stays in
// SESSION_STOPPING_RECORD, the recording flags stay as stored and the
// session log gets no report on the presenting user.
#include "domainmodel/session/SessionImpl.h"

namespace application::dm {

void SessionImpl::onSessionChanged() {}

void SessionImpl::checkForGenerateReport() {}

void SessionImpl::onReportCreationDone() {}

void SessionImpl::onRecorderChanged() {}

void SessionImpl::onCurrentPresentingUserChanged() {}

}  // namespace application::dm
