#pragma once
// application::dm::InquiryReportToClipboardService: the text of one chat
// record for the clipboard, as the chat and the history views copy it. Each
// posting's shown text is split at every stored line break ("&#xA;", empty
// pieces count) into lines; each line is the author name left-aligned in 40
// characters (never cut) followed by the piece with its XML entities turned
// back in one pass. Put the result on the clipboard with
// InquiryAbstractToClipboardService::copyReport.
//
// Any thread; no state.
#include <string>

namespace application::dm {

class ChatRecord;

class InquiryReportToClipboardService {
public:
  static std::string getChatRecordAsString(const ChatRecord& record);
};

}  // namespace application::dm
