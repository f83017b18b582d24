#pragma once
// The real connection wish, which a test can also make report a state of
// its own choosing. The rules derive the state from the server connection
// and never report ONLINE with an error, yet the interface allows it and
// its observers must treat it as a broken connection; report() produces it
// (or any other pair) and announces it as the rules would. The next change
// of the server connection or the configuration replaces it again.
#include "domainmodel/online/impl/DesiredConnectionImpl.h"

namespace application::testing {

class ReportingDesiredConnection : public dm::DesiredConnectionImpl {
public:
  void report(dm::CurrentOnlineState state, hx::ErrorID error) { setCurrentConnectionState(state, error); }
};

}  // namespace application::testing
