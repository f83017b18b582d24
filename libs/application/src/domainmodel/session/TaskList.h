#pragma once
// application::dm::TaskList: the process's registry of session tasks
// ("TaskList", one local object). Only the two file-transfer entries that
// a supporter's published functions hand on to are declared here: each
// calls the creator the session side installed, with these arguments
// unchanged, and answers sl_WrongState while none is installed.
//
// Thread rule: the main thread; no locks.
#include "ErrorID.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/session/SessionIdentity.h"
#include "domainmodel/user/UserIdentity.h"

#include <boost/function.hpp>

#include <string>
#include <vector>

namespace application::dm {

class TaskList : public DomainObjectTraits<LocalObject> {
public:
  static constexpr const char* cTypeName = "TaskList";
  static constexpr const char* cVersion = "1.0";

  using Result = boost::function<void(const std::string&)>;
  using Failure = boost::function<void(hx::ErrorID)>;
  using Paths = std::vector<std::string>;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  virtual void createAndStartFileDownload(const UserIdentity& user, const SessionIdentity& session,
                                          const Paths& paths, const std::string& targetDirectory, bool flag,
                                          const Result& onResult, const Failure& onError) = 0;
  virtual void createAndStartFileUpload(const UserIdentity& user, const SessionIdentity& session, const Paths& paths,
                                        const std::string& targetDirectory, bool flag, const Result& onResult,
                                        const Failure& onError) = 0;
};

}  // namespace application::dm
