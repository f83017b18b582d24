#pragma once
// hx::ParamBase: an ordered list of key and value pairs of UTF-8 texts, the
// parameters a caller hands to a builder that reads them in order (the
// query of a web link). A plain value; it can be made from one pair.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace hx {

class ParamBase : public std::vector<std::pair<std::string, std::string>> {
public:
  using Pair = std::pair<std::string, std::string>;
  ParamBase() = default;
  ParamBase(const Pair& pair) { push_back(pair); }
  ParamBase(std::initializer_list<Pair> pairs) : std::vector<Pair>(pairs) {}
};

}  // namespace hx
