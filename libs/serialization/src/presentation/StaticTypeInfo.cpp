#include "presentation/StaticTypeInfo.h"

#include "presentation/CreateTypeLock.h"
#include "presentation/TypeAssets.h"

#include <vector>

namespace sl {

namespace {
constexpr std::string::size_type cMaxTypeNameLength = 255;
}

void str_replace(const std::string& search, const std::string& replacement, std::string& subject)
{
  if (search.empty()) return;
  std::string result;
  result.reserve(subject.size());
  std::string::size_type position = 0;
  while (position < subject.size()) {
    if (subject.compare(position, search.size(), search) == 0) {
      result += replacement;
      position += search.size();
    } else {
      result += subject[position++];
    }
  }
  subject.swap(result);
}

std::string createTypeName(const TypeInfo* first, const TypeInfo* second, const char* pattern,
                           const char* argument)
{
  if (pattern == nullptr) return std::string();
  std::string name = pattern;
  if (first != nullptr) {
    str_replace("%cpp0", first->GetCppName(), name);
    str_replace("%xml0", first->mXmlName, name);
  }
  if (second != nullptr) {
    str_replace("%cpp1", second->GetCppName(), name);
    str_replace("%xml1", second->mXmlName, name);
  }
  if (argument != nullptr) str_replace("%s", argument, name);
  if (name.size() > cMaxTypeNameLength) name.resize(cMaxTypeNameLength);
  return name;
}

TypeInfo* createStaticTypeInfo(TypeInfo*& slot, const TypeInfo* first, const TypeInfo* second,
                               const char* scopePattern, const char* typePattern, const char* xmlPattern,
                               const char* argument, unsigned int traits, TypeInfo::SerializeFunction serialize,
                               TypeInfo::DeserializeFunction deserialize)
{
  return createOnce(slot, [&](TypeInfo*& target) {
    const std::string scope = createTypeName(first, second, scopePattern, argument);
    const std::string typeName = createTypeName(first, second, typePattern, argument);
    const std::string xmlName = createTypeName(first, second, xmlPattern, argument);
    std::vector<const TypeInfo*> nested;
    if (first != nullptr) nested.push_back(first);
    if (second != nullptr) nested.push_back(second);
    auto* record =
        new TypeInfo(scope.c_str(), typeName.c_str(), xmlName.c_str(), traits, nested, serialize, deserialize);
    target = record;
    gAllocatedTypeInfos.insert(record);
  });
}

}  // namespace sl
