#include "kvs/FieldsJson.h"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace nsvc::kvs {

namespace json = boost::json;

bool fieldsOf(const json::value& value, KeyValueStore::Fields& fields)
{
  if (!value.is_array())
    return false;
  for (const auto& pair : value.as_array()) {
    if (!pair.is_array() || pair.as_array().size() != 2 || !pair.as_array()[0].is_string() ||
        !pair.as_array()[1].is_string())
      return false;
    fields.insert_or_assign(std::string(pair.as_array()[0].as_string()), std::string(pair.as_array()[1].as_string()));
  }
  return true;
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
