#pragma once
// service::PsInfo: the record of one remote process, kept by its instance in
// the all-users settings store ("tirem") as the group "active_tools/<id>/"
// with the keys "pid" (low 32 bits, unsigned), "creator", "custom" (the
// pair list's XML value form, written also when empty), "path", "host",
// "finish" (the mode's name) and "local_url". Every instance lists these
// records to learn which remote processes exist and where they are served.
//
// Records are identified by id: operator< compares ids, so sets are keyed
// by id; operator== compares all eight fields. The local URL is stored
// without login and passphrase: the token that admits a client is never
// part of the shared record.
//
// Reading tolerates anything a store may hold: missing keys read as pid 0,
// empty texts, ByRequest, an empty URL; an unknown finish name reads as
// ByRequest; a custom text that is not a pair list leaves the list empty.
// Writing and removing report nothing; each ends with a flush of the store,
// and each listing begins with a reload.
//
// A value; no lock. The store is shared between processes; callers use one
// store object from one thread at a time.
#include "remote_process/PsFinishMode.h"
#include "transport/Url.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <utility>

class SettingsPersister;

namespace service {

class PsInfoNotifier;

class PsInfo {
public:
  using Custom = std::list<std::pair<std::string, std::string>>;
  using Settings = boost::shared_ptr<SettingsPersister>;
  using Notifier = boost::shared_ptr<PsInfoNotifier>;
  static constexpr const char cGroup[] = "active_tools";

  PsInfo() = default;

  // A record with only the id, to look records up by id.
  static PsInfo create(const std::string& id);
  static PsInfo create(const std::string& id, std::int64_t pid, const std::string& path, const std::string& host,
                       const sl::Url& localUrl, PsFinishMode finish, const std::string& creator,
                       const Custom& custom);
  static PsInfo createFrom(const Settings& settings, const std::string& id);

  void read(const Settings& settings, const std::string& id);
  void read(const Settings& settings);
  void write(const Settings& settings) const;
  void remove(const Settings& settings) const;
  void writeAndNotify(const Settings& settings, const Notifier& notifier) const;
  void removeAndNotify(const Settings& settings, const Notifier& notifier) const;
  // Every record of the store, after a reload; empty without the group.
  static std::set<PsInfo> findPsInfos(const Settings& settings);

  // "active_tools/<id>/" and that followed by the key.
  std::string group() const;
  std::string entryPath(const std::string& key) const;

  // The process with the record's pid lives and runs an executable whose
  // path equals the host path, or whose file name equals the host's file
  // name ignoring letter case.
  bool isRunning() const;
  // The instance's process belongs to the calling user (the session of the
  // system does not exist here); false when no process has that pid.
  bool runsWithinSystemOrCurrentSession() const;

  bool operator<(const PsInfo& other) const { return mId < other.mId; }
  bool operator==(const PsInfo& other) const;

  std::string mId;
  std::int64_t mPid = 0;
  PsFinishMode mFinish = ByRequest;
  std::string mCreator;
  Custom mCustom;
  std::string mPath;
  std::string mHost;
  sl::Url mLocalUrl;
};

}  // namespace service
