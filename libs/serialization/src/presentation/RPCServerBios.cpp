#include "presentation/RPCServerBios.h"

#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "log/FullLog.h"
#include "log/LogEventType.h"
#include "log/LogTiming.h"
#include "manager/MakeMSVCLikeFuncAndLine.h"
#include "time/Clock.h"

#include <cstdio>
#include <sstream>

namespace sl {

namespace {
const char* const kRPCServerBiosSource = "libs/serialization/src/presentation/RPCServerBios";
const char* const gWrite2LogSignature = "void sl::RPCServerBios::Write2Log(LOGGING_LEVEL, const std::string &)";
}  // namespace

const std::string RPCServerBios::cBiosSingletonInstanceName = "RpcServerBios";
const std::string RPCServerBios::cPingMethodName = "Ping";

RPCServerBios::RPCServerBios() : IExternizable(cBiosSingletonInstanceName) {}

RPCServerBios::~RPCServerBios()
{
  disconnect_all();
  hx::FullLog::GetLogEvent().disconnect(this);
}

void RPCServerBios::reflectClass(ClassRecipe<RPCServerBios>& recipe)
{
  TypeInfo* record = recipe.record();
  record->mAnnotations[TypeInfo::cDeclarationLine] = "119";
  recipe.behaviour(IS_SYSTEM);
  recipe.method("RequestNamingPrefix", METHOD_REQUEST, &RPCServerBios::RequestNamingPrefix);
  recipe.method("ResponseNamingPrefix", METHOD_RESPONSE, &RPCServerBios::ResponseNamingPrefix);
  recipe.method("RequestHasType", METHOD_REQUEST, &RPCServerBios::RequestHasType);
  recipe.method("ResponseHasType", METHOD_RESPONSE, &RPCServerBios::ResponseHasType);
  recipe.method("RequestHasInstance", METHOD_REQUEST, &RPCServerBios::RequestHasInstance);
  recipe.method("ResponseHasInstance", METHOD_RESPONSE, &RPCServerBios::ResponseHasInstance);
  recipe.method("Write2Log", METHOD_REQUEST, &RPCServerBios::Write2Log);
  recipe.method("Ping", METHOD_BROADCAST, &RPCServerBios::Ping);
  recipe.method("PleaseDontCrash", METHOD_REQUEST, &RPCServerBios::PleaseDontCrash);
  recipe.method("OnTiremApplicationInitReady", METHOD_EVENT, &RPCServerBios::OnTiremApplicationInitReady);
  recipe.staticProperty("cPingMethodName", const_cast<std::string*>(&cPingMethodName));
  recipe.staticProperty("cBiosSingletonInstanceName", const_cast<std::string*>(&cBiosSingletonInstanceName));
  recipe.property("mTiremApplicationInitReady", &RPCServerBios::mTiremApplicationInitReady);
}

std::string RPCServerBios::PrefixFromId(int channel) { return "c" + std::to_string(channel); }

std::string RPCServerBios::escapeControls(const std::string& text)
{
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

void RPCServerBios::RequestNamingPrefix()
{
  if (!SerializationContext::IsRPC_ServerReceiving()) return;
  const int channel = SerializationContext::GetSerializationContext().GetCurrentChannel();
  remoteInvoke(AddressLabel(), &RPCServerBios::ResponseNamingPrefix, PrefixFromId(channel));
}

void RPCServerBios::RequestHasType(const std::string& typeName)
{
  bool known = false;
  {
    SmartPtr<RPC_Server> server = mRpcServer;
    if (server) {
      std::lock_guard<hx::threading::Lockable> hold(*server);
      known = server->getTypeRepository() && server->getTypeRepository()->HasType(typeName);
    }
  }
  remoteInvoke(AddressLabel(), &RPCServerBios::ResponseHasType, typeName, known);
}

void RPCServerBios::RequestHasInstance(const std::string& instanceName)
{
  bool present = false;
  std::string type = "unknown object";
  {
    SmartPtr<RPC_Server> server = mRpcServer;
    if (server) {
      std::lock_guard<hx::threading::Lockable> hold(*server);
      present = server->hasObject(instanceName);
      type = server->getXmlTypeOfObject(instanceName);
    }
  }
  remoteInvoke(AddressLabel(), &RPCServerBios::ResponseHasInstance, instanceName, type, present);
}

void RPCServerBios::Write2Log(hx::LOGGING_LEVEL level, const std::string& rawText)
{
  const int channel = SerializationContext::GetSerializationContext().GetCurrentChannel();
  const std::string text = escapeControls(rawText);
  const std::string part = PrefixFromId(channel) + ":" + text;
  switch (static_cast<int>(level)) {
  case hx::LogException:
    hx::FullLog(hx::LogException, kRPCServerBiosSource, 66).stream() << " : " << part;
    break;
  case hx::LogError:
    hx::FullLog(hx::LogError, kRPCServerBiosSource, 69).stream() << " : " << part;
    hx::FullLog(hx::LogProfile, kRPCServerBiosSource, 71).stream()
        << " : " << "(RPCServerBios at " << hx::time::time_qs() << "qs)";
    if (text.find("FINISH_START_UP_FLASH") != std::string::npos) {
      hx::addLogTiming("START_UP_FLASH", "", 1, ::MakeMSVCLikeFuncAndLine(gWrite2LogSignature, 74) + " - " + text);
      std::ostringstream dump;
      hx::DumpTiming(dump, "START_UP", "");
      hx::DumpTiming(dump, "START_UP_FLASH", "");
      hx::FullLog(hx::LogProfile, kRPCServerBiosSource, 79).stream() << " : " << dump.str();
    } else if (text.find("START_UP_FLASH") != std::string::npos) {
      hx::addLogTiming("START_UP_FLASH", "", 1, ::MakeMSVCLikeFuncAndLine(gWrite2LogSignature, 85) + " - " + text);
    }
    break;
  case hx::LogProfile:
    hx::FullLog(hx::LogProfile, kRPCServerBiosSource, 90).stream() << " : " << part;
    break;
  case hx::LogInfo:
  case hx::LogVerbose:
    break;
  default:
    hx::FullLog(hx::LogError, kRPCServerBiosSource, 99).stream()
        << " : " << "(unknown log id " << static_cast<int>(level) << "): " << part;
    break;
  }
}

void RPCServerBios::RedirectLog(bool on)
{
  hx::FullLog::GetLogEvent().disconnect(this);
  if (on) hx::FullLog::GetLogEvent().connect(this, &RPCServerBios::SendWrite2Log);
}

void RPCServerBios::SendWrite2Log(int level, const std::string& text)
{
  remoteInvoke(AddressLabel(), &RPCServerBios::Write2Log, static_cast<hx::LOGGING_LEVEL>(level), text);
}

}  // namespace sl
