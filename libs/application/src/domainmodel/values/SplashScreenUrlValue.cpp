#include "domainmodel/values/SplashScreenUrlValue.h"

#include "domainmodel/values/Url.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"

namespace application::dm {

SplashScreenUrlValue::SplashScreenUrlValue(const Url& url, const hx::Point& size, std::uint16_t number)
    : mUrl(url), mSize(size), mNumber(number)
{
}

bool SplashScreenUrlValue::equals(const SplashScreenUrlValue& other) const
{
  return mUrl.equals(other.mUrl) && mSize == other.mSize && mNumber == other.mNumber;
}

void SplashScreenUrlValue::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, "SplashScreenUrlValue");
  Url::write(message, mUrl);
  message.WritePoint(mSize);
  message.WriteUnsignedShort(mNumber);
}

void SplashScreenUrlValue::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  Url::read(message, mUrl);
  message.ReadPoint(mSize);
  unsigned short number = mNumber;
  message.ReadUnsignedShort(number);
  mNumber = number;
}

}  // namespace application::dm
