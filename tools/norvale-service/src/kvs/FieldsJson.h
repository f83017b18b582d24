#pragma once
// An entry's fields in their JSON form, an array of [name, value] arrays of
// strings in ascending byte order of the names ([] when empty), as the
// store's requests, replies and control commands carry them.
#include "kvs/KeyValueStore.h"

#include <boost/json/fwd.hpp>

#include <string>

namespace nsvc::kvs {

// Reads the array form; false for any other shape (a later pair with a
// name given before wins).
bool fieldsOf(const boost::json::value& value, KeyValueStore::Fields& fields);
// The compact JSON text of the array form.
std::string fieldsJson(const KeyValueStore::Fields& fields);

}  // namespace nsvc::kvs
