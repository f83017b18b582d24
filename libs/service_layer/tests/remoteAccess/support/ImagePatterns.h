#pragma once
// Patterns the VNC tests serve and the compare of a received image with
// them.
#include <cstdint>
#include <string>

class QImage;

namespace service::testing {

// Pure red, green and blue tiles, a white one and a black bar in 64 x 48:
// what a decoder that swaps or shifts colours or places tiles wrongly gets
// wrong.
std::uint32_t fewColours(int x, int y);

// Empty when the image (w x h) shows the pattern, else where it does not.
std::string mismatchOf(const QImage* image, int w, int h, std::uint32_t (*pixel)(int, int));
bool imageEquals(const QImage* image, int w, int h, std::uint32_t (*pixel)(int, int));

}  // namespace service::testing
