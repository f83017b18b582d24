#pragma once
// application::dm::CurrentPosting ("CurrentPosting", "1.0"): the newest
// posting of one chat, under the persistent key "post" in the server's
// key/value store. Every participant's copy follows its changes on the
// server, so a new posting reaches the other chats at once.
//
// Thread rule: that of ServerDO (the main thread); no locks.
#include "domainmodel/ServerDO.h"
#include "domainmodel/log/Posting.h"

namespace application::dm {

class CurrentPosting : public ServerDO {
public:
  static constexpr const char* cTypeName = "CurrentPosting";
  static constexpr const char* cVersion = "1.0";
  static constexpr const char* cPostKey = "post";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  // Makes the posting the current one, replacing the one before; a null
  // posting changes nothing.
  void post(const SmartPtr<Posting>& posting);
  // A new copy of the current posting; null when there is none or when the
  // stored value does not read (logged).
  SmartPtr<Posting> lastPost() const;
};

}  // namespace application::dm
