#include "domainmodel/company/AssignedComputer.h"

#include "Reflection.h"
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/computer/ComputerIODevicesPolicy.h"
#include "domainmodel/user/StoredVersion.h"
#include "presentation/JsonMessage.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"
#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"

#include <QString>
#include <QStringDecoder>
#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>
#include <exception>

namespace application::dm {

namespace {

using Parts = std::deque<std::string>;

// One part as UTF-16 text, invalid bytes as replacement characters, in a
// buffer of the size the decoder asks for. The decoder drops a leading
// byte-order mark and carries no state from one part to the next, as
// QString::fromUtf8 does.
class PartText {
public:
  explicit PartText(const std::string& part)
  {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QByteArrayView bytes(part.data(), static_cast<qsizetype>(part.size()));
    mUnits.resize(decoder.requiredSpace(bytes.size()));
    mSize = decoder.appendToBuffer(mUnits.data(), bytes) - mUnits.data();
  }
  QStringView view() const { return QStringView(mUnits.data(), mSize); }

private:
  QVarLengthArray<QChar, 128> mUnits;
  qsizetype mSize = 0;
};

// A policy of 0 or less has lost its meaning: it starts again from the
// default bit.
std::int32_t meaningful(std::int32_t policy)
{
  return policy <= 0 ? static_cast<std::int32_t>(IODevicesDefault) : policy;
}

}  // namespace

bool AssignedComputer::Hierarchy::startWith(const std::deque<std::string>& path, const std::deque<std::string>& prefix)
{
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

void AssignedComputer::Hierarchy::replace(std::deque<std::string>& path, const std::deque<std::string>& from,
                                          const std::deque<std::string>& to)
{
  path.erase(path.begin(), path.begin() + static_cast<difference_type>(std::min(from.size(), path.size())));
  path.insert(path.begin(), to.begin(), to.end());
}

int AssignedComputer::Hierarchy::compareParts(const std::string& a, const std::string& b)
{
  if (a == b) return 0;
  // Every read of the directories orders them anew, a comparison per pair
  // of neighbours: the parts are decoded into buffers on the stack, as
  // QString::fromUtf8 decodes them, rather than into two new strings each.
  PartText textOfA(a), textOfB(b);
  const int collated = QString::localeAwareCompare(textOfA.view(), textOfB.view());
  if (collated != 0) return collated;
  // The collation ignores some characters and maps every invalid byte to
  // the same replacement: two different directories must stay two.
  return a.compare(b) < 0 ? -1 : 1;
}

bool AssignedComputer::Hierarchy::less(const std::deque<std::string>& a, const std::deque<std::string>& b)
{
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int order = compareParts(a[i], b[i]);
    if (order != 0) return order < 0;
  }
  return a.size() < b.size();
}

AssignedComputer::~AssignedComputer() = default;

AssignedComputer::Ptr AssignedComputer::create(const ComputerIdentity& computer, AssignedComputers* owner,
                                               ::service::ServiceRepository* services)
{
  Ptr entry(new AssignedComputer());
  entry->mComputerIdentity = computer;
  if (services) {
    if (const auto rpc = services->instance<::service::RpcService>())
      entry->mCreationTime = DateTime(rpc->currentServerTime());
  }
  entry->mOwner = owner;
  return entry;
}

AssignedComputer::Ptr AssignedComputer::fromText(const std::string& text)
{
  Ptr entry(new AssignedComputer());
  try {
    sl::JsonMessage message;
    message.reset(text);
    entry->deserialize(message);
  } catch (const std::exception&) {
    return Ptr();
  }
  return entry;
}

std::string AssignedComputer::asText() const
{
  sl::JsonMessage message;
  serialize(message);
  return message.takeCompactString();
}

std::int32_t AssignedComputer::addAnIoDevicePolicy(std::int32_t bits)
{
  mDevicePolicy = meaningful(mDevicePolicy) | bits;
  return mDevicePolicy;
}

std::int32_t AssignedComputer::removeAnIoDevicePolicy(std::int32_t bits)
{
  mDevicePolicy = meaningful(mDevicePolicy) & ~bits;
  return mDevicePolicy;
}

void AssignedComputer::setComputerIoDevicePolicy(std::int32_t add, std::int32_t remove)
{
  std::int32_t policy = meaningful(mDevicePolicy) & ~remove;
  if (policy == 0) policy = IODevicesDefault;
  mDevicePolicy = policy | add;
  updateInThisInAssignedComputers();
}

void AssignedComputer::updateInThisInAssignedComputers()
{
  if (mOwner) mOwner->update(*this);
}

void AssignedComputer::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, cTypeName);
  message.WriteString(getVersion());
  message.WriteString(mComputerIdentity);
  message.WriteString(mFirstText);
  message.WriteString(mSecondText);
  const Parts& parts = mHierarchy;
  sl::detail::writeWith(sl::RpcProperty<Parts>::getStaticTypeInfo(), message, &parts);
  message.WriteString(mCreationTime.toISO8601_w_MS());
  message.WriteSignedInt(mDevicePolicy);
  message.WriteSignedInt(mAccessPolicy);
  message.WriteString(mThirdText);
  message.WriteString(std::string());
  message.WriteSignedInt(mPostSessionPolicy);
  sl::detail::writeWith(sl::RpcProperty<TextPair>::getStaticTypeInfo(), message, &mTextPair);
}

sl::ISerializable* AssignedComputer::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  std::string text;
  message.ReadString(text);
  const StoredVersion stored(text);
  message.ReadString(mComputerIdentity);
  message.ReadString(mFirstText);
  message.ReadString(mSecondText);
  Parts& parts = mHierarchy;
  sl::detail::readWith(sl::RpcProperty<Parts>::getStaticTypeInfo(), &parts, message);
  message.ReadString(text);
  mCreationTime = DateTime::fromISO8601(text);
  int number = mDevicePolicy;
  message.ReadSignedInt(number);
  mDevicePolicy = number;
  number = mAccessPolicy;
  message.ReadSignedInt(number);
  mAccessPolicy = number;
  message.ReadString(mThirdText);
  if (stored.carries("1.1")) message.ReadString(text);
  if (stored.carries("1.2")) {
    number = mPostSessionPolicy;
    message.ReadSignedInt(number);
    mPostSessionPolicy = number;
  }
  if (stored.carries("1.3")) sl::detail::readWith(sl::RpcProperty<TextPair>::getStaticTypeInfo(), &mTextPair, message);
  return this;
}

}  // namespace application::dm
