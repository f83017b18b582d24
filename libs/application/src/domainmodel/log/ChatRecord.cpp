#include "domainmodel/log/ChatRecord.h"

#include "Reflection.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"

namespace application::dm {
namespace {

// The dictionary and its key written as the generic map and pair codecs
// write them; the key's time goes through DateTime's own form, which those
// codecs have no record of.
constexpr const char* cDictName = "sl:dict[sl:pair[anonymous,xs:string],anonymous]";
constexpr const char* cKeyName = "sl:pair[anonymous,xs:string]";

const sl::TypeInfo* postingRecord() { return sl::RpcProperty<SmartPtr<Posting>>::getStaticTypeInfo(); }

}  // namespace

ChatRecord::~ChatRecord() = default;

void ChatRecord::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope complex(message, cTypeName);
  message.WriteString(cVersion);
  sl::WriteArrayScope array(message, true, cDictName);
  for (const auto& [key, posting] : *this) {
    sl::WritePairScope entry(message);
    {
      sl::WriteComplexTypeScope keyValue(message, cKeyName);
      sl::WritePairScope keyPair(message);
      key.first.serialize(message);
      message.WriteString(key.second);
    }
    sl::detail::writeWith(postingRecord(), message, &posting);
  }
}

sl::ISerializable* ChatRecord::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope complex(message);
  std::string version;
  message.ReadString(version);
  sl::ReadArrayScope array(message);
  clear();
  for (unsigned int i = 0; i < array.count(); ++i) {
    sl::ReadPairScope entry(message);
    ChatRecordKey key;
    {
      sl::ReadComplexTypeScope keyValue(message);
      sl::ReadPairScope keyPair(message);
      key.first.deserialize(message);
      message.ReadString(key.second);
    }
    SmartPtr<Posting> posting;
    sl::detail::readWith(postingRecord(), &posting, message);
    // Of two entries with equal keys the first one read stays.
    emplace(std::move(key), posting);
  }
  return this;
}

}  // namespace application::dm
