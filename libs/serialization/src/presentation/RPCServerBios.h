#pragma once
// sl::RPCServerBios: the built-in object "RpcServerBios" of every RPC
// server, which a peer can always address: the keep-alive ping, whether the
// server knows a type or an object, the name under which the server sees
// the caller, a peer's text written into this process's log, and the
// application-ready event. Answers go back to the requesting channel.
//
// Threads: the remote methods run on the server's dispatching thread;
// SendWrite2Log runs on the thread that emits the log line.
//
// Bad input: unknown types and objects are answered false ("unknown
// object" as type); a text to log has its control characters escaped, so
// a peer cannot forge log lines; an unknown level is still written.
#include "presentation/IExternizable.h"
#include "log/LogLevels.h"

#include <string>

namespace sl {

class RPCServerBios : public IExternizable {
  SL_EXTERNIZABLE_CLASS(RPCServerBios)
  SL_CREATABLE_CLASS(RPCServerBios)

public:
  using SlBaseClass = IExternizable;
  static const std::string cBiosSingletonInstanceName;
  static const std::string cPingMethodName;

  RPCServerBios();
  ~RPCServerBios() override;
  static void reflectClass(ClassRecipe<RPCServerBios>& recipe);

  void RequestNamingPrefix();
  void ResponseNamingPrefix(const std::string&) {}
  void RequestHasType(const std::string& typeName);
  void ResponseHasType(const std::string&, bool) {}
  void RequestHasInstance(const std::string& instanceName);
  void ResponseHasInstance(const std::string&, const std::string&, bool) {}
  void Write2Log(hx::LOGGING_LEVEL level, const std::string& text);
  void Ping() {}
  void PleaseDontCrash() {}
  void OnTiremApplicationInitReady(bool ready) { mTiremApplicationInitReady = ready; }

  void RedirectLog(bool on);
  void SendWrite2Log(int level, const std::string& text);
  static std::string PrefixFromId(int channel);
  // The text with CR, LF and every other control character written as an
  // escape ("\r", "\n", "\xNN") and backslashes doubled.
  static std::string escapeControls(const std::string& text);

  bool mTiremApplicationInitReady = false;
};

}  // namespace sl
