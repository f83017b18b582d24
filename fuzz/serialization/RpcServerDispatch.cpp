// A received package handed to an RPC server as its channels hand it: the
// server finds each command's object (its built-in objects and a few
// registered objects) or type and invokes the method, answers missing
// destinations, and goes on. Nothing may crash, leak, allocate without
// bound or leave the server unable to serve the next package.
#include "DroppingPeer.h"
#include "presentation/IExternizable.h"
#include "presentation/TypeRepository.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

class LampRMI : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(LampRMI)
  SL_CREATABLE_CLASS(LampRMI)

public:
  using SlBaseClass = sl::IExternizable;
  using sl::IExternizable::IExternizable;
  LampRMI() = default;
  static void reflectClass(sl::ClassRecipe<LampRMI>& recipe)
  {
    recipe.method("SetLevelRequest", sl::METHOD_REQUEST, &LampRMI::SetLevelRequest);
    recipe.method("OnNamesEvent", sl::METHOD_EVENT, &LampRMI::OnNamesEvent);
    recipe.method("OnLevelResponse", sl::METHOD_RESPONSE, &LampRMI::OnLevelResponse);
    recipe.method("Hidden", sl::METHOD_PRIVATE, &LampRMI::Hidden);
    recipe.property("mLevel", &LampRMI::mLevel);
  }
  void SetLevelRequest(int level, std::string unit)
  {
    mLevel = level;
    mUnit = std::move(unit);
  }
  void OnNamesEvent(std::vector<std::string> names) { mNames = std::move(names); }
  void OnLevelResponse(int level, hx::ErrorID) { mLevel = level; }
  void Hidden(int) { __builtin_trap(); }
  int mLevel = 0;
  std::string mUnit;
  std::vector<std::string> mNames;
};

SmartPtr<sl::TypeRepository> lampTypes()
{
  SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
  types->SetType(LampRMI::getStaticTypeInfo());
  return types;
}

struct World : fuzzing::PeeredServer {
  World() : PeeredServer(lampTypes())
  {
    for (const char* path : {"lamp", "room/lamp", "room/desk", "peer/lamp"}) {
      lamps.emplace_back(new LampRMI(path));
      server->assignObject(lamps.back().get());
    }
  }
  std::vector<SmartPtr<LampRMI>> lamps;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > 1 << 16) return 0;
  static World world;
  world.deliver(data, size);
  return 0;
}
