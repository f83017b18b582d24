// Peer message bodies read as reflected calls on remote objects: every
// command is invoked by name on one of a few objects, so that arguments,
// whole object states ("Copy") and objects inside objects are decoded
// through a type repository that holds one service's interface, server
// and proxy classes and a class with a remote object as member. Bodies
// without commands are read as one object state. Nothing may crash, leak
// or write outside an object.
#include "log/FullLog.h"
#include "presentation/IExternizable.h"
#include "presentation/TypeRepository.h"
#include "presentation/XmlMessage.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

class GaugeRMI : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(GaugeRMI)
  SL_CREATABLE_CLASS(GaugeRMI)

public:
  using SlBaseClass = sl::IExternizable;
  static void reflectClass(sl::ClassRecipe<GaugeRMI>& recipe)
  {
    recipe.method("SetLevelRequest", sl::METHOD_REQUEST, &GaugeRMI::SetLevelRequest);
    recipe.method("OnLabelsEvent", sl::METHOD_EVENT, &GaugeRMI::OnLabelsEvent);
    recipe.method("Secret", sl::METHOD_PRIVATE, &GaugeRMI::Secret);
    recipe.property("mLevel", &GaugeRMI::mLevel);
    recipe.property("mLabels", &GaugeRMI::mLabels);
  }
  void SetLevelRequest(int level, std::string unit)
  {
    mLevel = level;
    mUnit = std::move(unit);
  }
  void OnLabelsEvent(std::vector<std::string> labels) { mLabels = std::move(labels); }
  void Secret(int) { __builtin_trap(); }
  int mLevel = 0;
  std::string mUnit;
  std::vector<std::string> mLabels;
};

class GaugeServer : public GaugeRMI {
  SL_EXTERNIZABLE_CLASS(GaugeServer)
  SL_CREATABLE_CLASS(GaugeServer)

public:
  using SlBaseClass = GaugeRMI;
  static void reflectClass(sl::ClassRecipe<GaugeServer>& recipe)
  {
    recipe.behaviour(sl::IS_SERVER);
    recipe.property("mLimit", &GaugeServer::mLimit);
  }
  double mLimit = 0;
};

class GaugeProxy : public GaugeRMI {
  SL_EXTERNIZABLE_CLASS(GaugeProxy)
  SL_CREATABLE_CLASS(GaugeProxy)

public:
  using SlBaseClass = GaugeRMI;
  static void reflectClass(sl::ClassRecipe<GaugeProxy>& recipe)
  {
    recipe.behaviour(sl::IS_PROXY | sl::IS_CLIENT);
    recipe.property("mCached", &GaugeProxy::mCached);
  }
  std::string mCached;
};

class Panel : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(Panel)
  SL_CREATABLE_CLASS(Panel)

public:
  using SlBaseClass = sl::IExternizable;
  static void reflectClass(sl::ClassRecipe<Panel>& recipe)
  {
    recipe.method("ShowRequest", sl::METHOD_REQUEST, &Panel::ShowRequest);
    recipe.property("mGauge", &Panel::mGauge);
    recipe.property("mTitle", &Panel::mTitle);
  }
  void ShowRequest(SmartPtr<GaugeRMI> gauge) { mGauge = gauge; }
  SmartPtr<GaugeRMI> mGauge;
  std::string mTitle;
};

SmartPtr<sl::TypeRepository> repository()
{
  static SmartPtr<sl::TypeRepository> types = [] {
    SmartPtr<sl::TypeRepository> made(new sl::TypeRepository());
    made->SetType(GaugeRMI::getStaticTypeInfo());
    made->SetType(GaugeServer::getStaticTypeInfo());
    made->SetType(GaugeProxy::getStaticTypeInfo());
    made->SetType(Panel::getStaticTypeInfo());
    return made;
  }();
  return types;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > 1 << 16) return 0;
  static const bool quiet = [] {
    hx::log_detail::setLevel(-1);
    return true;
  }();
  (void)quiet;
  const char* text = reinterpret_cast<const char*>(data);
  const std::size_t textLength = strnlen(text, size);
  const std::string body(text, textLength);
  hx::mem::MemoryAtomList appendix;
  if (textLength + 1 < size) appendix.push_back(data + textLength + 1, static_cast<unsigned>(size - textLength - 1));

  SmartPtr<GaugeServer> server(new GaugeServer());
  SmartPtr<GaugeProxy> proxy(new GaugeProxy());
  SmartPtr<Panel> panel(new Panel());
  sl::IExternizable* targets[] = {server.get(), proxy.get(), panel.get()};

  sl::XmlMessage m;
  m.Initialize(body.c_str(), appendix);
  m.AssignTypeRepository(repository());
  for (int calls = 0; calls < 1000; ++calls) {
    sl::Message::ReadCommand cmd(&m);
    m.StartReadCommand(&cmd);
    if (!cmd.mIsValid) {
      if (calls == 0) proxy->deserialize(m);
      break;
    }
    sl::IExternizable* target = targets[cmd.mObjectReference.size() % 3];
    target->localInvoke(cmd.mMethodName, m);
  }
  return 0;
}
