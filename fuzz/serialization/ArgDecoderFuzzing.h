#pragma once
// What the two JSON-RPC decoder targets share: the signatures of the service
// layer's calls they decode into, and the check that decoded values survive
// a second trip through sl::Args and the success decoder unchanged.
#include "delegate/ABind.h"
#include "mem/MemoryAtomList.h"
#include "presentation/ArgCoder.h"

#include <boost/function.hpp>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace argfuzz {

// A block compares by its bytes.
inline std::string comparable(const hx::mem::MemoryAtomList& block)
{
  std::string bytes;
  block.peek(bytes);
  return bytes;
}
template <class T>
const T& comparable(const T& value)
{
  return value;
}

template <class... A>
auto comparableTuple(const std::tuple<A...>& values)
{
  return std::apply([](const A&... v) { return std::make_tuple(comparable(v)...); }, values);
}

// What a success decoder of the signature A... hands its target for a text.
template <class... A>
struct SuccessDecoding {
  int calls = 0;
  std::optional<std::tuple<A...>> values;
};
template <class... A>
SuccessDecoding<A...> decodeWithSuccessDecoder(const std::string& text)
{
  SuccessDecoding<A...> got;
  boost::function<void(const A&...)> target = [&](const A&... v) {
    ++got.calls;
    got.values.emplace(v...);
  };
  sl::OnRpcSuccess(target)(text);
  return got;
}

// Decodes the Args text of the values with the success decoder: it must call
// its target exactly once, with the same values.
template <class... A>
void expectSecondTripEqual(const std::tuple<A...>& values)
{
  const std::string text = std::apply([](const A&... v) { return sl::Args(v...).asCompactString(); }, values);
  const SuccessDecoding<A...> again = decodeWithSuccessDecoder<A...>(text);
  if (again.calls != 1 || comparableTuple(*again.values) != comparableTuple(values)) std::abort();
}

// The signatures decoded, as in the service layer's calls: texts and
// numbers, a flag with a map of texts, a binary block with a list of texts,
// and none.
using Signatures = std::tuple<std::tuple<std::string, int>, std::tuple<bool, std::map<std::string, std::string>>,
                              std::tuple<hx::mem::MemoryAtomList, std::vector<std::string>>,
                              std::tuple<unsigned long, long, std::string>, std::tuple<>>;

}  // namespace argfuzz
