#pragma once
// application::dm::LogEventService, "LogEventService": the local meeting
// point of session log events. Code that raises an event emits it on
// mLogEvent; the support session connects its handler. Nothing is kept: an
// event emitted while nobody listens is gone.
//
// Thread rule: the main thread emits; receivers of other threads get a
// queued copy (the signal's rule).
#include "delegate/Signal.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/log/LogEvent.h"

namespace application::dm {

class LogEventService : public DomainObjectTraits<LocalObject> {
public:
  static constexpr const char* cTypeName = "LogEventService";
  static constexpr const char* cVersion = "1.0";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  LogEventService();
  ~LogEventService() override;

  hx::delegate::signal1<const LogEvent&> mLogEvent;
};

}  // namespace application::dm
