#include "xml/Attribute.h"

#include <rapidxml.hpp>

namespace xml {

const char* Attribute::name() const { return mAttribute ? mAttribute->name() : nullptr; }

const char* Attribute::value() const { return mAttribute ? mAttribute->value() : nullptr; }

const char* Attribute::defValue(const char* defaultValue) const
{
  return mAttribute ? mAttribute->value() : defaultValue;
}

Attribute Attribute::next(const char* name) const
{
  // An unlinked attribute's sibling link is not set at all.
  if (!mAttribute || !mAttribute->parent()) return Attribute();
  return Attribute(mAttribute->next_attribute(name));
}

}  // namespace xml
