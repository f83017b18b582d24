#pragma once
// Pixels of a picture file, for the file icons, until the program's bitmap
// type reads picture files itself. Safe from any thread.
#include <string>
#include <vector>

namespace hx {
class Point;
}

namespace hx::platform {

// Loads the picture file (BMP, JPG or JPEG, PNG, chosen by the extension, a
// relative name found from the working folder) and returns the rectangle
// from (0, 0) to `size` of it: rows from the top, each pixel the four bytes
// blue, green, red and a transparency (0 opaque, 255 transparent); parts
// outside the picture are 0. When the file cannot be loaded the result is a
// blank picture of that size (all bytes 0) and `loaded` is false.
std::vector<unsigned char> loadPicture(const std::string& fileName, const Point& size, bool* loaded = nullptr);

}  // namespace hx::platform
