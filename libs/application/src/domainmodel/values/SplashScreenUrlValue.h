#pragma once
// application::dm::SplashScreenUrlValue: a page to show with a size and a
// number (the guest's end-of-session page is one). Written as a complex
// value "SplashScreenUrlValue" holding the address in the form of
// application::dm::Url, the size as a point and the number as an unsigned
// 16-bit value. A plain value.
#include "graphic/Point.h"
#include "transport/Url.h"

#include <cstdint>

namespace sl {
class Message;
}

namespace application::dm {

class Url;

class SplashScreenUrlValue {
public:
  // Empty address, size 0, 0 and number 0.
  SplashScreenUrlValue() = default;
  SplashScreenUrlValue(const Url& url, const hx::Point& size, std::uint16_t number);

  const sl::Url& url() const { return mUrl; }
  const hx::Point& size() const { return mSize; }
  std::uint16_t number() const { return mNumber; }
  bool equals(const SplashScreenUrlValue& other) const;

  void serialize(sl::Message& message) const;
  void deserialize(sl::Message& message);

private:
  sl::Url mUrl;
  hx::Point mSize{0, 0};
  std::uint16_t mNumber = 0;
};

}  // namespace application::dm
