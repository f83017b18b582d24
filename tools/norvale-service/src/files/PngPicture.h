#pragma once
// A PNG of one colour at a given size: the default pictures the service's
// web server hands out where the fixture folder has none. Pure function.
#include <cstdint>
#include <string>

namespace nsvc {

// 8-bit RGB, `width` × `height` (each 1 to 4096; outside, empty).
std::string solidPng(unsigned width, unsigned height, std::uint32_t rgb);

}  // namespace nsvc
