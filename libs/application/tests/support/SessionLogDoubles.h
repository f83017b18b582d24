#pragma once
// The session side of the session log and the recording control: a session
// whose creation time, session ID and duration the test sets, a session
// owner, a chat that holds a real chat record and announces each posting
// added to it, postings made in one call, and a scratch folder of the test's
// own. The session also answers what an inquiry archives of it: its chat,
// the lock code and the configuration the test sets. Test thread only.
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/ChatRecord.h"
#include "domainmodel/log/LogID.h"
#include "domainmodel/log/Posting.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/Session.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace application::testing {

class LogSession : public dm::Session {
public:
  dm::DateTime created;
  std::string sessionId = "12345678";
  std::uint32_t duration = 0;
  std::string chatIdentity;
  std::string lockCode;
  SmartPtr<dm::RemoteAccessConfigurationValue> configuration;
  bool isOpen() const override { return true; }
  dm::UserIdentity currentPresentingParticipantIdentity() const override { return dm::UserIdentity(); }
  dm::UserIdentity currentControlingParticipantIdentity() const override { return dm::UserIdentity(); }
  dm::DateTime creationTime() const override { return created; }
  dm::SessionNameIdentity sessionNameIdentity() const override { return dm::SessionNameIdentity(sessionId); }
  std::uint32_t durationSec() const override { return duration; }
  std::string sessionChatIdentity() const override { return chatIdentity; }
  std::string sessionNameLockCode() const override { return lockCode; }
  SmartPtr<dm::RemoteAccessConfigurationValue> remoteAccessConfig() const override { return configuration; }
  void serialize(sl::Message&) const override {}
};

class LogOwner : public dm::OwnerOfInquiryDescription {
public:
  LogOwner(const std::string& name, bool supporter) : mName(name), mSupporter(supporter) {}
  std::string displayName() const override { return mName; }
  bool isSupporter() const override { return mSupporter; }

private:
  std::string mName;
  bool mSupporter;
};

// A chat whose record the test fills; every add announces a change, as a
// posting entering the process's copy does.
class RecordChat : public dm::Chat {
public:
  void add(const dm::Posting& posting)
  {
    record[dm::ChatRecord::keyOf(posting)] = SmartPtr<dm::Posting>(new dm::Posting(posting));
    notifyChange();
  }
  void postLog(const std::string&, const dm::LogEvent&) override {}
  void postChat(const std::string&, const dm::UserIdentity&, const std::string&) override {}
  void postComment(const std::string&, const dm::Comment&) override {}
  void postToLocalOnly(const std::string&, const dm::LogEvent&) override {}
  void setChatRecord(const dm::ChatRecord& r) override { record = r; }
  dm::ChatRecord getChatRecord() const override { return record; }
  std::string identity() const override { return "Chat~test"; }

  dm::ChatRecord record;
};

// UTC seconds of a calendar time.
inline std::int64_t utcSeconds(int year, int month, int day, int hour, int minute, int second)
{
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<std::int64_t>(::timegm(&t));
}

inline dm::Posting posting(dm::PostType type, const std::string& sender, std::int64_t seconds,
                           std::vector<std::string> tokens, const std::string& text = std::string())
{
  dm::Posting p;
  p.type = type;
  p.senderName = sender;
  p.time = dm::DateTime(seconds, 0);
  p.tokens = std::move(tokens);
  p.text = text;
  return p;
}

// A LOG posting by "System": the event's parameters, then its number.
inline dm::Posting logPosting(dm::LogID id, std::int64_t seconds, std::vector<std::string> params)
{
  params.push_back(std::to_string(static_cast<int>(id)));
  return posting(dm::LOG, "System", seconds, std::move(params));
}

// A new empty folder below TMPDIR (or /tmp).
inline std::string scratchFolder(const char* purpose)
{
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + purpose + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) std::abort();
  return name.data();
}

}  // namespace application::testing
