#pragma once
// service::MemoryClipboard: a clipboard binding that keeps its content in
// memory, for a process without a desktop and for tests. Besides the
// interface it plays the other applications of the desktop: they copy
// content (the program loses what it placed) and paste a format (content
// placed by reference is rendered on demand through the listeners, and what
// the listener places during that call is the paste's answer, not a new
// content).
//
// Thread rule: any thread; the content has its own lock, never held while
// listeners run. Events are raised on the calling thread.
// Bad input: a format the content lacks reads as hx_WrongFormat.
#include "clipboard/ClipboardLCI.h"

#include <mutex>
#include <optional>

namespace service {

class MemoryClipboard : public ClipboardLCI {
public:
  MemoryClipboard();
  ~MemoryClipboard() override;

  void acquireClipboard() override;
  void releaseClipboard() override;
  void setClipboardData(const DataList& data) override;
  void setClipboardRef(const FormatList& formats) override;
  bool isClipboardOwner(unsigned int contentId) const override;
  void getClipboardFormats(FormatList& formats, unsigned int& contentId) override;
  hx::ErrorID getClipboardData(ClipboardRawData& data, const std::string& format) override;

  // ---- the other applications ----
  // Another application copies: what this program placed is released.
  void applicationCopies(const DataList& data);
  // Another application pastes `format`: its bytes, rendered on demand for
  // content placed by reference; nothing when none arrive.
  std::optional<std::string> applicationPastes(const std::string& format);

  // ---- what the program did ----
  FormatList formats() const;
  bool placedByReference() const;
  unsigned placements() const;
  // Brackets opened and not closed; acquire/release calls so far.
  int openBrackets() const;

private:
  mutable std::mutex mLock;
  DataList mData;
  FormatList mFormats;
  bool mByReference = false;
  bool mOwned = false;
  unsigned mContentId = 0;
  unsigned mPlacements = 0;
  int mBrackets = 0;
  // Set while listeners render for a paste, and what they placed.
  bool mRendering = false;
  std::optional<DataList> mAnswer;
};

}  // namespace service
