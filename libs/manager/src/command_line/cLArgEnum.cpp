#include "command_line/cLArgEnum.h"

namespace hx {

EnumList::~EnumList() = default;

cLArgEnum::cLArgEnum(const char* n1, std::int64_t v1, const char* n2, std::int64_t v2, const char* n3,
                     std::int64_t v3, const char* n4, std::int64_t v4, const char* n5, std::int64_t v5,
                     const char* n6, std::int64_t v6, const char* n7, std::int64_t v7, const char* n8,
                     std::int64_t v8, const char* n9, std::int64_t v9, const char* n10, std::int64_t v10,
                     const char* n11, std::int64_t v11, const char* n12, std::int64_t v12, const char* n13,
                     std::int64_t v13, const char* n14, std::int64_t v14, const char* n15, std::int64_t v15,
                     const char* n16, std::int64_t v16, const char* n17, std::int64_t v17, const char* n18,
                     std::int64_t v18, const char* n19, std::int64_t v19, const char* n20, std::int64_t v20)
{
  helpText = "enum";
  takePairs({{n1, v1},   {n2, v2},   {n3, v3},   {n4, v4},   {n5, v5},   {n6, v6},   {n7, v7},
             {n8, v8},   {n9, v9},   {n10, v10}, {n11, v11}, {n12, v12}, {n13, v13}, {n14, v14},
             {n15, v15}, {n16, v16}, {n17, v17}, {n18, v18}, {n19, v19}, {n20, v20}});
}

cLArgEnum::cLArgEnum(std::int64_t defaultValue, const char* n1, std::int64_t v1, const char* n2, std::int64_t v2,
                     const char* n3, std::int64_t v3, const char* n4, std::int64_t v4, const char* n5,
                     std::int64_t v5, const char* n6, std::int64_t v6, const char* n7, std::int64_t v7,
                     const char* n8, std::int64_t v8, const char* n9, std::int64_t v9, const char* n10,
                     std::int64_t v10, const char* n11, std::int64_t v11, const char* n12, std::int64_t v12,
                     const char* n13, std::int64_t v13, const char* n14, std::int64_t v14, const char* n15,
                     std::int64_t v15, const char* n16, std::int64_t v16, const char* n17, std::int64_t v17,
                     const char* n18, std::int64_t v18, const char* n19, std::int64_t v19, const char* n20,
                     std::int64_t v20)
    : cLArgEnum(n1, v1, n2, v2, n3, v3, n4, v4, n5, v5, n6, v6, n7, v7, n8, v8, n9, v9, n10, v10, n11, v11, n12, v12,
                n13, v13, n14, v14, n15, v15, n16, v16, n17, v17, n18, v18, n19, v19, n20, v20)
{
  intValue = defaultValue;
  hasValue = true;
}

void cLArgEnum::takePairs(std::initializer_list<std::pair<const char*, std::int64_t>> pairs)
{
  for (const auto& [name, value] : pairs) {
    if (!name) break;
    enums.emplace_back(name, value);
  }
}

void cLArgEnum::addEnum(const char* name, std::int64_t value) { enums.emplace_back(name ? name : "", value); }

commandLineArgument* cLArgEnum::getCopy(commandLineArgument* target) const
{
  if (!target) return new cLArgEnum(*this);
  *static_cast<cLArgEnum*>(target) = *this;
  return target;
}

bool cLArgEnum::parseArgument(const char* word, int pos)
{
  position = pos;
  if (readNumber(word) == Reading::Accepted) return true;
  if (word) {
    for (auto it = enums.rbegin(); it != enums.rend(); ++it) {
      if (it->name == word) {
        intValue = it->value;
        return true;
      }
    }
  }
  errorText = "can't understand the argument " + quoted(word) + ", it should be an integer or enum";
  return false;
}

const std::string& cLArgEnum::toStr() const
{
  for (auto it = enums.rbegin(); it != enums.rend(); ++it) {
    if (it->value == intValue) {
      display = it->name;
      return display;
    }
  }
  display = std::to_string(static_cast<std::uint64_t>(intValue));
  return display;
}

}  // namespace hx
