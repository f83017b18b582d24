#pragma once
// sl::PropertyInfo: one reflected data member of a class: its type record,
// its name and where its value lives (the byte offset inside the object, or,
// when the type carries IS_STATIC, the absolute address). Made while the
// class record is built, read-only afterwards, kept until process end.
#include <string>

namespace sl {

class TypeInfo;

class PropertyInfo {
public:
  PropertyInfo(const TypeInfo* type, const std::string& name, unsigned long offset)
      : mType(type), mName(name), mOffset(offset)
  {
  }

  const TypeInfo* mType;
  std::string mName;
  unsigned long mOffset;
};

// "<type's native name> <name>;".
std::ostream& operator<<(std::ostream& os, const PropertyInfo& property);

}  // namespace sl
