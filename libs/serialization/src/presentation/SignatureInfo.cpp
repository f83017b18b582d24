#include "presentation/SignatureInfo.h"

#include "presentation/CppTypeInfo.h"

#include <algorithm>

namespace sl {

namespace {

std::size_t usable(const ArgContainer& args, std::size_t known)
{
  return std::min<std::size_t>({args.mCount, ArgContainer::cMaxArguments, known});
}

}  // namespace

void SignatureInfo::serializeArgs(Message& message, const ArgContainer& args) const
{
  const std::size_t count = usable(args, mArguments.size());
  for (std::size_t i = 0; i < count; ++i) {
    const TypeInfo* record = mArguments[i];
    if (record != nullptr && record->mSerialize != nullptr) record->mSerialize(message, args.mArgs[i]);
  }
}

void SignatureInfo::DeserializeArgs(Message& message, const ArgContainer& args) const
{
  const std::size_t count = usable(args, mArguments.size());
  for (std::size_t i = 0; i < count; ++i) {
    const TypeInfo* record = mArguments[i];
    if (record != nullptr && record->mDeserialize != nullptr) record->mDeserialize(args.mArgs[i], message);
  }
}

}  // namespace sl
