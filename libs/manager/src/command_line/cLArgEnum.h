#pragma once
// hx::cLArgEnum: an integer argument that also takes names, kind word "enum".
// A word that reads as a number is taken as that number (also one without a
// name); otherwise it must be one of the names, exactly, case included.
#include "command_line/cLArgInteger.h"

#include <vector>

namespace hx {

// One name of an enumeration argument and its value.
class EnumList {
public:
  EnumList() = default;
  EnumList(std::string n, std::int64_t v) : name(std::move(n)), value(v) {}
  EnumList(const EnumList&) = default;
  EnumList& operator=(const EnumList&) = default;
  virtual ~EnumList();

  std::string name;
  std::int64_t value = 0;
};

class cLArgEnum : public cLArgInteger {
public:
  std::vector<EnumList> enums;  // in insertion order

  // Up to 20 (name, value) pairs, taken in order up to the first null name;
  // unused pairs stay (null, -1). The first form has no default, the second
  // the default value given first. Enumerations have no range.
  cLArgEnum(const char* n1, std::int64_t v1, const char* n2 = nullptr, std::int64_t v2 = -1,
            const char* n3 = nullptr, std::int64_t v3 = -1, const char* n4 = nullptr, std::int64_t v4 = -1,
            const char* n5 = nullptr, std::int64_t v5 = -1, const char* n6 = nullptr, std::int64_t v6 = -1,
            const char* n7 = nullptr, std::int64_t v7 = -1, const char* n8 = nullptr, std::int64_t v8 = -1,
            const char* n9 = nullptr, std::int64_t v9 = -1, const char* n10 = nullptr, std::int64_t v10 = -1,
            const char* n11 = nullptr, std::int64_t v11 = -1, const char* n12 = nullptr, std::int64_t v12 = -1,
            const char* n13 = nullptr, std::int64_t v13 = -1, const char* n14 = nullptr, std::int64_t v14 = -1,
            const char* n15 = nullptr, std::int64_t v15 = -1, const char* n16 = nullptr, std::int64_t v16 = -1,
            const char* n17 = nullptr, std::int64_t v17 = -1, const char* n18 = nullptr, std::int64_t v18 = -1,
            const char* n19 = nullptr, std::int64_t v19 = -1, const char* n20 = nullptr, std::int64_t v20 = -1);
  cLArgEnum(std::int64_t defaultValue, const char* n1, std::int64_t v1, const char* n2 = nullptr,
            std::int64_t v2 = -1, const char* n3 = nullptr, std::int64_t v3 = -1, const char* n4 = nullptr,
            std::int64_t v4 = -1, const char* n5 = nullptr, std::int64_t v5 = -1, const char* n6 = nullptr,
            std::int64_t v6 = -1, const char* n7 = nullptr, std::int64_t v7 = -1, const char* n8 = nullptr,
            std::int64_t v8 = -1, const char* n9 = nullptr, std::int64_t v9 = -1, const char* n10 = nullptr,
            std::int64_t v10 = -1, const char* n11 = nullptr, std::int64_t v11 = -1, const char* n12 = nullptr,
            std::int64_t v12 = -1, const char* n13 = nullptr, std::int64_t v13 = -1, const char* n14 = nullptr,
            std::int64_t v14 = -1, const char* n15 = nullptr, std::int64_t v15 = -1, const char* n16 = nullptr,
            std::int64_t v16 = -1, const char* n17 = nullptr, std::int64_t v17 = -1, const char* n18 = nullptr,
            std::int64_t v18 = -1, const char* n19 = nullptr, std::int64_t v19 = -1, const char* n20 = nullptr,
            std::int64_t v20 = -1);

  // Appends one further pair.
  void addEnum(const char* name, std::int64_t value);

  commandLineArgument* getCopy(commandLineArgument* target) const override;
  bool parseArgument(const char* word, int position) override;
  // The name of the last pair with the value; else the value as an unsigned
  // decimal number.
  const std::string& toStr() const override;

private:
  void takePairs(std::initializer_list<std::pair<const char*, std::int64_t>> pairs);
};

}  // namespace hx
