#pragma once
// Stored forms of the log-on session resource as writers of each version
// write them, and which fields of a resource carry the values of such a
// form. `base` shifts every number and text, so that two forms differ in
// every field and a reader shows which of them each field came from.
#include "domainmodel/computer/PsUrls.h"
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "domainmodel/values/Url.h"
#include "presentation/JsonMessage.h"
#include "presentation/MessageScopes.h"
#include "startup/VersionInfo.h"

#include <cstdint>
#include <string>

namespace application::testing {

inline dm::LocalAndServerUrl pair(int port)
{
  return dm::LocalAndServerUrl(sl::Url("vnc://127.0.0.1:" + std::to_string(port)),
                           sl::Url("vnc://relay.example:" + std::to_string(port + 1000)));
}

// A stored form as a writer of the given version writes it; `base` shifts
// every number and text so that two forms differ in every field.
inline std::string storedForm(const std::string& version, int base, std::int64_t session)
{
  const tirem::VersionInfo v(version.c_str());
  const auto has = [&](const char* group) { return v.isAny() || !v.less(tirem::VersionInfo(group)); };
  const std::string tag = std::to_string(base);
  sl::JsonMessage m;
  {
    sl::WriteComplexTypeScope scope(m, "WindowsSessionResource");
    m.WriteSignedLong(session);
    m.WriteSignedInt(1000 + base);
    m.WriteString("/desk" + tag);
    pair(100 + base).serialize(m);
    pair(200 + base).serialize(m);
    pair(300 + base).serialize(m);
    dm::Url_w_SSH_Auth sftp("http://relay.example:" + std::to_string(2200 + base));
    sftp.setFirstSSHText("fp" + tag);
    sftp.serialize(m);
    m.WriteBool(base % 2 == 1);
    m.WriteBool(base % 2 == 0);
    if (has("1.1")) m.WriteString("user" + tag);
    if (has("1.2")) pair(400 + base).serialize(m);
    if (has("1.3")) {
      pair(500 + base).serialize(m);
      pair(600 + base).serialize(m);
      m.WriteString("rdp" + tag);
    }
    if (has("1.4")) {
      dm::PsUrls list;
      list.emplace_back(sl::Url("http://127.0.0.1:1"), sl::Url("http://s:2"), "uid" + tag,
                        dm::CompanyAccountIdentity("C"), dm::TextPairs{});
      list.serialize(m);
    }
  }
  return m.asCompactString();
}

// Which fields carry the values of the form with `base`.
struct Seen {
  bool first9, logonName, pointer, vncRdp, processes;
};

inline Seen seen(const dm::WindowsSessionResourceImpl& r, int base)
{
  const std::string tag = std::to_string(base);
  const bool first9 = r.ownWindowsSessionId() == 3 + base && r.ownProcessId() == 1000 + base &&
                      r.desktopDirectory() == "/desk" + tag && r.systemClipboardUrl().equals(pair(100 + base)) &&
                      r.appSharingUrl().equals(pair(200 + base)) && r.remoteControlUrl().equals(pair(300 + base)) &&
                      r.sftpServerUrl().getPortAsInt() == 2200 + base && r.sftpServerUrl().firstSSHText() == "fp" + tag &&
                      r.hasAdminPrivileges() == (base % 2 == 1) && r.hasSystemPrivileges() == (base % 2 == 0);
  return Seen{first9, r.currentLogonName() == "user" + tag, r.pointerMouseUrl().equals(pair(400 + base)),
              r.vncUrl().equals(pair(500 + base)) && r.rdpUrl().equals(pair(600 + base)) &&
                  r.rdpServerInfo() == "rdp" + tag,
              r.processUrls().size() == 1 && r.processUrls()[0].psUid() == "uid" + tag};
}

}  // namespace application::testing
