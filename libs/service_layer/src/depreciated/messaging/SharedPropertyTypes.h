#pragma once
// The value types of the shared property slots: the data format of a slot,
// the persistence levels, and the slot map (name to format and the two
// byte buffers, text part first). Buffers are shared, never copied, when a
// map is copied. Plain values; the caller locks.
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace service::messaging {

struct DataFormat {
  enum DataFormatTypes : std::uint32_t {
    EMPTY = 0,         // no value; as a change it removes the slot
    URP_XML = 1,       // a reflected value as an XML message and its binary package
    USER_DEFINED = 2,  // bytes of the caller's own making
    STRING = 3,        // text
    DTD_XML = 4,       // XML text
    INVALID = 0xFFFFFFFFu,
  };
};

enum PersistenceOptions : std::uint32_t { USER = 0, GLOBAL = 1, SHARED = 2 };

using SlotParts = std::pair<hx::mem::MemoryAtomList, hx::mem::MemoryAtomList>;
using SlotContent = std::pair<DataFormat::DataFormatTypes, SlotParts>;
using SlotMap = std::map<std::string, SlotContent>;

}  // namespace service::messaging
