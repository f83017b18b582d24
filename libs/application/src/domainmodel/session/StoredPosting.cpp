#include "domainmodel/session/StoredPosting.h"

#include "domainmodel/ServerDO.h"
#include "log/FullLog.h"
#include "presentation/AsJsonString.h"
#include "presentation/JsonMessage.h"

#include <exception>

namespace application::dm {

std::string storedPostingText(const Posting& posting) { return sl::asJsonString(posting); }

SmartPtr<Posting> readStoredPosting(const ServerDO& object, const std::string& key, const std::string& text)
{
  sl::JsonMessage reader;
  return readStoredPosting(object, key, text, reader);
}

SmartPtr<Posting> readStoredPosting(const ServerDO& object, const std::string& key, const std::string& text,
                                    sl::JsonMessage& reader)
{
  if (text.empty()) return SmartPtr<Posting>();
  SmartPtr<Posting> posting(new Posting());
  try {
    reader.reset(text);
    posting->deserialize(reader);
  } catch (const std::exception& error) {
    HX_LOG(hx::LogWarning) << object.getIdentity() << ": the posting under '" << key
                           << "' does not read: " << error.what();
    return SmartPtr<Posting>();
  }
  return posting;
}

}  // namespace application::dm
