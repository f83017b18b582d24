// The field maps the key/value store delivers are outside input: any client
// may write any field. Each input is a sequence of values, separated by
// lines holding only "--"; each value is lines of "name=value" (the first
// "=" splits; a line without one is a name with an empty value). Every
// value goes to one observer, as its subscription would deliver it, and
// the object that the first value with a known "$type" builds is then read
// field by field through the typed and the compressed reads. A crash, a
// sanitizer report or an escaping exception is a finding; the compressed
// reads inflate only up to the JSON codec's bound.
#include "FieldMapInput.h"
#include "domainmodel/ServerDO.h"
#include "service/ObserveServerObj.h"
#include "service/DomainObjectCreator.h"
#include "support/StoredObjects.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace application::testing;

using Fields = std::map<std::string, std::string>;

void readEverything(const application::dm::ServerDO& object)
{
  for (const std::string& key : object.get()) {
    int number = 0;
    object.getAsValue(number, key);
    object.getAsValue(number, key, 7);
    std::string text;
    object.getAsValue(text, key);
    std::vector<std::string> texts;
    object.getAsValue(texts, key);
    std::map<std::string, int> table;
    object.getAsValue(table, key);
    object.getAsUncompressedValue<std::string>(key);
    object.getAsUncompressedValue<std::vector<std::string>>(key);
    object.getAsUncompressedValue<Note>(key);
    object.getAsValue<Note>(key);
  }
  object.getAsValues<Note>("*");
  object.has_w_pattern("*~?");
  object.get_w_pattern("$*");
  object.getPersistantValues();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  application::service::DomainObjectCreator creator;
  creator.registerType<Account>();
  creator.registerType<Archive>();
  const SmartPtr<application::service::ObserveServerObj> observer(
      new application::service::ObserveServerObj(nullptr, nullptr, &creator, "Account~fuzz"));
  for (const Fields& value : fuzzing::fieldMapsOf(data, size)) observer->onObjectOnServerFoundOrChanged(value);
  if (const SmartPtr<application::dm::ServerDO>& object = observer->object()) {
    readEverything(*object);
    object->setPersistantKey("local", "1");
    object->eraseKey("local");
    observer->shutdown();
  }
  return 0;
}
