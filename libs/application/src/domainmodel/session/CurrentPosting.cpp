#include "domainmodel/session/CurrentPosting.h"

#include "domainmodel/session/StoredPosting.h"

namespace application::dm {

void CurrentPosting::post(const SmartPtr<Posting>& posting)
{
  if (posting) setPersistantKey(cPostKey, storedPostingText(*posting));
}

SmartPtr<Posting> CurrentPosting::lastPost() const { return readStoredPosting(*this, cPostKey, get(cPostKey)); }

}  // namespace application::dm
