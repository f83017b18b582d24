#include "recording/RecordingStreamSourceHelperRMI.h"

#include "recording/RecordingStreamSourceLCI.h"

#include "presentation/CppTypeInfo.h"
#include "presentation/SignatureInfo.h"

#include <cstring>

namespace service::recording {

void RecordingStreamSourceHelperRMI::reflectClass(sl::ClassRecipe<RecordingStreamSourceHelperRMI>& recipe)
{
  // Never made, so it plays no role: without role bits the reflection keeps
  // the class name whole ("RMI" included) as the type name.
  recipe.record()->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, static_cast<unsigned long>(-1));
  recipe.method("getRecordingStreamSourceLCI", sl::METHOD_PRIVATE,
                &RecordingStreamSourceHelperRMI::getRecordingStreamSourceLCI);
}

void RecordingStreamSourceHelperRMI::getRecordingStreamSourceLCI(RecordingStreamSourceLCI** out)
{
  if (out != nullptr) *out = nullptr;
}

hx::ErrorID RecordingStreamSourceHelperRMI::obtain(sl::IExternizable& source, RecordingStreamSourceLCI*& out)
{
  out = nullptr;
  // The name is taken from the helper's record by the member's address, so
  // that a renamed method is caught here at once rather than by every source.
  auto member = &RecordingStreamSourceHelperRMI::getRecordingStreamSourceLCI;
  unsigned char address[16] = {};
  std::memcpy(address, static_cast<const void*>(&member), sizeof member);
  const std::string& name = getStaticTypeInfo()->GetMethodNameHelper_w_Message(address, 16);
  RecordingStreamSourceLCI* found = nullptr;
  RecordingStreamSourceLCI** where = &found;
  sl::ArgContainer args;
  args.mArgs[0] = static_cast<void*>(&where);
  args.mCount = 1;
  const hx::ErrorID result = source.rawInvoke(name, args);
  if (result == hx::NoError) out = found;
  return result;
}

}  // namespace service::recording
