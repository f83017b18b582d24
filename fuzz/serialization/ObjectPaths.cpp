// Object paths and route segments as peers send them, through every path
// function of the address labels. Nothing may crash or run away on long or
// odd texts.
#include "presentation/AddressLabel.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > 1 << 16) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  // A zero byte splits a path from a segment.
  const std::string::size_type cut = input.find('\0');
  const std::string path = input.substr(0, cut);
  const std::string segment = cut == std::string::npos ? std::string("b/") : input.substr(cut + 1);

  std::string location;
  std::string name;
  sl::AddressLabel::SplitPath(location, name, path);
  if (sl::AddressLabel::MergePath(location, name) != path) std::abort();
  const std::string flipped = sl::AddressLabel::FlipPath(path);
  // Reversing twice is stable: the segments of a flipped path are the same.
  if (sl::AddressLabel::FlipPath(sl::AddressLabel::FlipPath(flipped)) != flipped) std::abort();
  if (flipped.find("//") != std::string::npos || (!flipped.empty() && flipped[0] == '/')) std::abort();
  const std::string normal = sl::AddressLabel::NormalizePath(path, segment);
  if (normal.size() > path.size()) std::abort();
  (void)sl::AddressLabel::CutPrefixPathSegment(segment, path);
  (void)sl::AddressLabel::CutPrefixPathSegment(path);
  (void)sl::AddressLabel::GetFirstPathSegment(path);
  (void)sl::AddressLabel::IsValidLocation(path);
  (void)sl::AddressLabel::IsValidPath(path);
  (void)sl::AddressLabel::IsValidName(name);
  return 0;
}
