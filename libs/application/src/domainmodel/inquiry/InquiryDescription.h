#pragma once
// application::dm::InquiryDescription ("InquiryDescription", "1.0"): the
// free text describing one inquiry, a server-stored object of its own under
// the one persistent key "Description"; the inquiry names it by identity.
// A new text is held until updateContentToServerIfChanged pushes it, so
// that a view can give text after text and write once.
//
// Thread rule: that of ServerDO (the main thread); no locks.
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/ServerDO.h"

#include <string>

namespace application::dm {

class InquiryDescription : public ServerDO, public DO_Shortcuts {
public:
  static constexpr const char* cTypeName = "InquiryDescription";
  static constexpr const char* cVersion = "1.0";
  static constexpr const char* cDescriptionKey = "Description";

  InquiryDescription() = default;
  ~InquiryDescription() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  // The stored text becomes the pending one; nothing is written.
  void onCreationDone() override;
  void onShutdownBegin() override;

  // The stored text; empty while the key is absent. A taken text shows
  // only after it was pushed.
  std::string description() const;
  // Takes a new text. The stored text itself drops what is pending, so the
  // last text given is the one that counts.
  void description(const std::string& text);
  // Stores a taken text once; nothing when none is pending.
  void updateContentToServerIfChanged();

  bool hasPendingChange() const { return mChanged; }

private:
  std::string mPending;
  bool mChanged = false;
};

}  // namespace application::dm
