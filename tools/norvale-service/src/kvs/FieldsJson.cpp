#include "kvs/FieldsJson.h"
#include "StringPairs.h"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace nsvc::kvs {

namespace json = boost::json;

bool fieldsOf(const json::value& value, KeyValueStore::Fields& fields)
{
  return readStringPairs(value, [&](std::string name, std::string text) {
    fields.insert_or_assign(std::move(name), std::move(text));
  });
}

std::string fieldsJson(const KeyValueStore::Fields& fields)
{
  json::array list;
  list.reserve(fields.size());
  for (const auto& [name, value] : fields)
    list.push_back(json::array{json::string(name), json::string(value)});
  return json::serialize(list);
}

}  // namespace nsvc::kvs
