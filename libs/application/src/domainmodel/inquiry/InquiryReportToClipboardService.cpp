#include "domainmodel/inquiry/InquiryReportToClipboardService.h"

#include "StringUtils.h"
#include "domainmodel/inquiry/ClipboardReportLines.h"
#include "domainmodel/log/ChatRecord.h"

#include <sstream>

namespace application::dm {
namespace {

constexpr const char* cStoredLineBreak = "&#xA;";

}  // namespace

std::string InquiryReportToClipboardService::getChatRecordAsString(const ChatRecord& record)
{
  std::ostringstream out;
  const std::string separator(cStoredLineBreak);
  for (const auto& entry : record) {
    const SmartPtr<Posting>& posting = entry.second;
    if (!posting) continue;
    const std::string text = posting->postingText();
    std::string::size_type begin = 0;
    while (true) {
      const std::string::size_type end = text.find(separator, begin);
      std::string line;
      std::makeStringFromXMLConformToNormal(line, text.substr(begin, end == std::string::npos ? std::string::npos
                                                                                              : end - begin));
      writeReportLine(out, posting->senderName, line);
      if (end == std::string::npos) break;
      begin = end + separator.size();
    }
  }
  return out.str();
}

}  // namespace application::dm
