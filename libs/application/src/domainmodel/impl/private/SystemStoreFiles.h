#pragma once
// The files of the system-scope settings stores that the configuration and
// the remote-host settings keep beside the all-users store: where they lie,
// how the running user takes one into use with exact rights, and whether a
// store of another user may be read. Secrets go to owner-only companion
// files (mode 0600) next to a store that everybody may read.
//
// Links and entries of another kind are never followed or taken; every
// refusal is logged (the path only). Stateless; safe from any thread.
#include "ErrorID.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <sys/types.h>

class SettingsPersister;

namespace application::dm {

class SystemStoreFiles {
public:
  static constexpr mode_t cFolderMode = 0755;
  static constexpr mode_t cReadableMode = 0644;
  static constexpr mode_t cOwnerOnlyMode = 0600;

  // "<root>/Users/Shared/<organisation>".
  static std::string folder(const std::string& organisation);
  // The store's file: folder(organisation) + "/<application>.ini".
  static std::string file(const std::string& organisation, const std::string& application);
  // The application name of a store's owner-only companion.
  static std::string companionName(const std::string& application);

  // Makes the folder (0755) and the file (created empty when missing) the
  // running user's own with exactly those rights. NoError when both are
  // such; else the refusal, logged, and nothing changed.
  static hx::ErrorID claim(const std::string& organisation, const std::string& application, mode_t fileMode);
  // The file alone, in a folder claimed before.
  static hx::ErrorID claimFile(const std::string& organisation, const std::string& application, mode_t fileMode);
  // Whether a store that the running user does not own may be read: folder
  // and file are no links, neither may be written by group or others, and
  // the file is a regular file this process can open (a missing file in
  // such a folder reads as an empty store).
  static bool mayReadForeign(const std::string& organisation, const std::string& application);
  // The store on that file, without the organisation-wide fallback file.
  static boost::shared_ptr<SettingsPersister> open(const std::string& organisation, const std::string& application);
};

}  // namespace application::dm
