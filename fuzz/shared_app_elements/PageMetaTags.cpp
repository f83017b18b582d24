// The meta tags of a page shown in an HTML window come from any web server.
// Any page text (quotes, backslashes, huge numbers, a tag without its end)
// must read without fault; the first four bytes place the centre point.
#include "html_control/HtmlProperties.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

using application::presentation::UI::HtmlProperties;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  static HtmlProperties properties;
  std::int16_t coordinates[2] = {0, 0};
  const std::size_t head = size < sizeof coordinates ? size : sizeof coordinates;
  std::memcpy(coordinates, data, head);
  const std::string page(reinterpret_cast<const char*>(data) + head, size - head);

  int reports = 0;
  hx::ErrorID result = hx::sl_GeneralException;
  properties.completeProperties(page, hx::Point(coordinates[0], coordinates[1]), [&](hx::ErrorID error) {
    ++reports;
    result = error;
  });
  if (reports != 1) std::abort();
  if (result != (page.empty() ? hx::hx_CouldNotReadFile : hx::NoError)) std::abort();
  // A placed rectangle keeps its size inside the coordinates.
  const hx::Rect& r = properties.rect;
  if (!r.isEmpty() && (static_cast<std::int64_t>(r.right) - r.left > std::numeric_limits<std::int32_t>::max()))
    std::abort();
  HtmlProperties::asUInt(page, 1);
  return 0;
}
