// A distributed object's entry in the key/value store is outside input: any
// client may write "$type", "$version", "$value" and "$home" under any key.
// Each input is a sequence of entries, separated by lines holding only
// "--"; each entry is lines of "name=value" (the first "=" splits; a line
// without one is a name with an empty value). Every entry goes to one
// foreign observer, as its subscription would deliver it, some followed by
// the errors a subscription ends with; then the copy, if one was built, is
// written again and its address read. A crash, a sanitizer report or an
// escaping exception is a finding.
#include "FieldMapInput.h"
#include "domainmodel/DistributedDO_Base.h"
#include "service/DomainObjectCreator.h"
#include "service/ObserveForeign.h"
#include "support/DistributedObjects.h"
#include "threading/ThreadObj.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using Fields = std::map<std::string, std::string>;

// The queue the observer posts its answers and notifications to.
hx::threading::ThreadObj& mainThread()
{
  static hx::threading::ThreadObj* thread = [] {
    auto* made = new hx::threading::ThreadObj("main", false, true);
    made->AssignCurrentForeignThread();
    return made;
  }();
  return *thread;
}

void drain()
{
  while (SmartPtr<hx::delegate::Foo_w_ArgsBase> call = mainThread().popNextFunc()) mainThread().exec(call);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  mainThread();
  application::service::DomainObjectCreator creator;
  creator.registerType<application::testing::TestSession>();
  creator.registerType<application::testing::TestConsoleUser>();
  {
    const SmartPtr<application::service::ObserveForeign> observer(
        new application::service::ObserveForeign(nullptr, nullptr, &creator, "home-x/Session~1"));
    observer->awaitFindResult([](const SmartPtr<application::dm::DomainObject>&) {}, [](hx::ErrorID) {});
    std::size_t index = 0;
    for (const Fields& entry : fuzzing::fieldMapsOf(data, size)) {
      observer->onObjectFoundOrChanged(entry);
      // Now and then the subscription ends as the store ends it.
      if (entry.count("$end") != 0)
        observer->onObjectNotFoundOrDisconnected(index % 2 == 0 ? hx::dl_KeyRemoved : hx::sl_ConnectionClosed);
      ++index;
      drain();
    }
    if (const SmartPtr<application::dm::DistributedDO_Base>& copy = observer->object()) {
      copy->asJsonString();
      copy->getAddr();
      application::dm::inSync(copy);
    }
    observer->shutdown();
  }
  drain();
  return 0;
}
