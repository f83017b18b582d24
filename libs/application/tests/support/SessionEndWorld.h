#pragma once
// The owner's session at its end and in what it records: the session world
// with a session that writes each of its change announcements, with the
// state it announces, into the postings ("notify <state>"), so that the
// order of states, events and announcements shows in one list; the
// configuration built from named fields; the compound factories' double,
// so that a closed session's erasure answers; a report creator that
// answers when the test says; and a view of the presenter's resource whose
// access to the secure screens the test sets. Test thread only.
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/session/RemoteAccess.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/TaskList.h"
#include "io/Path.h"
#include "presentation/JsonMessage.h"
#include "support/SessionLinkDoubles.h"
#include "support/SessionWorld.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace application::testing {

class TracingSession : public dm::SessionImpl {
public:
  static inline std::vector<std::string>* trace = nullptr;
  void notifyChange() override
  {
    if (trace) {
      std::ostringstream line;
      line << "notify " << state();
      trace->push_back(line.str());
    }
    SessionImpl::notifyChange();
  }
};

class SecureScreenView : public dm::RemoteAccess {
public:
  bool secure = false;
  boost::shared_ptr<::service::IRemoteAccessEndpoint> remoteAccessEndpoint() const override { return {}; }
  bool presenterIsAvailable() const override { return false; }
  bool iAmControler() const override { return false; }
  std::string info() const override { return std::string(); }
  bool presenterHasAccessToSecureScreen() const override { return secure; }
};

// The fields of a session configuration that these tests turn.
struct SessionSettings {
  int startedAs = 0;
  bool recordingHidden = true;
  bool showMeter = true;
  bool endComments = false;
  bool report = false;
  bool closeIfLastLeft = false;
  bool minimizeClient = false;
  bool minimizeRemoteHost = true;
  std::vector<dm::Comment> comments;
};

inline SmartPtr<dm::RemoteAccessConfigurationValue> configurationOf(const SessionSettings& s, const std::string& log)
{
  const auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
  std::string map;
  for (const dm::Comment& c : s.comments) {
    sl::JsonMessage m;
    c.serialize(m);
    const std::string fields = m.asCompactString();
    map += (map.empty() ? "[" : ",[") + std::to_string(c.id) + "," + fields.substr(1);
  }
  const std::string text = "[[\"1.3\"," + std::to_string(s.startedAs) + "," + flag(s.recordingHidden) + ",21,3," +
                           flag(s.showMeter) + ",false,false," + flag(s.endComments) + ",false,\"" + log +
                           "\",false," + flag(s.report) + ",[" + map + "],false," + flag(s.closeIfLastLeft) + "," +
                           flag(s.minimizeClient) + "," + flag(s.minimizeRemoteHost) + "]]";
  const SmartPtr<dm::RemoteAccessConfigurationValue> value = dm::RemoteAccessConfigurationValue::createWithDefaults();
  sl::JsonMessage message;
  message.reset(text);
  value->deserialize(message);
  return value;
}

// A comment of the session's end: kind 2 asks the supporter, 0 is posted
// with its preset value unasked.
inline dm::Comment endComment(int id, int kind, const std::string& preset = std::string())
{
  dm::Comment c(id, "Ende " + std::to_string(id));
  c.timing = dm::TIMING_SESSION_END;
  c.kind = kind;
  c.presetValue = preset;
  return c;
}

// The answers of one call: "ok" or the error's number.
struct CallAnswers {
  std::vector<std::string> got;
  dm::SessionImpl::Result ok()
  {
    return [this](const std::string&) { got.push_back("ok"); };
  }
  dm::SessionImpl::Failure err()
  {
    return [this](hx::ErrorID e) { got.push_back(std::to_string(static_cast<int>(e))); };
  }
};

class SessionEndWorld : public SessionWorld {
protected:
  SessionEndWorld() : logs(scratchFolder("session-ends"))
  {
    owner.facade->distributedDO_Repo()->creator().registerType<TracingSession>();
    TracingSession::trace = &postings;
  }
  ~SessionEndWorld() override { TracingSession::trace = nullptr; }

  SmartPtr<dm::SessionImpl> open(const SessionSettings& settings = SessionSettings())
  {
    const SmartPtr<dm::SessionImpl> session = createSession(configurationOf(settings, logs));
    postings.clear();
    return session;
  }
  RecorderDouble& recorderOf(const SmartPtr<dm::SessionImpl>& session)
  {
    return *static_cast<RecorderDouble*>(session->recorder().get());
  }
  // The postings that start with `prefix`, without it.
  std::vector<std::string> seen(const std::string& prefix) const
  {
    std::vector<std::string> found;
    for (const std::string& p : postings)
      if (p.rfind(prefix, 0) == 0) found.push_back(p.substr(prefix.size()));
    return found;
  }
  const std::vector<std::string>& details(const SmartPtr<dm::Chat>& chat) const
  {
    return static_cast<PostingsChat*>(chat.get())->details;
  }
  // Each report the task list was asked for: the log file's path; `answer`
  // ends the oldest one waiting.
  void installReportCreator()
  {
    owner.facade->instance<dm::TaskList>()->setCreateReportCreator(
        [this](dm::TaskList::Repository, const hx::io::Path& path, const dm::TaskList::Done& done) {
          reports.push_back(path.GetCanonicalPath());
          pendingReports.push_back(done);
        });
  }
  void answerReport()
  {
    const dm::TaskList::Done done = pendingReports.front();
    pendingReports.erase(pendingReports.begin());
    done();
  }

  std::string logs;
  FactoriesDouble factories{*owner.facade};
  std::vector<std::string> reports;
  std::vector<dm::TaskList::Done> pendingReports;
};

}  // namespace application::testing
