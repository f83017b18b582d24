#pragma once
// application::dm::InquiryAbstractToClipboardService: the summary of a
// finished support case as plain text for the clipboard: the supporter's
// name, then every posting of the chat and of the history, each posting as
// its author name left-aligned in 40 characters (never cut) followed by
// its full text unchanged. The German labels pass through Qt's translation
// (disambiguation "InquiryAbstractToClipboardService"); all text is UTF-8.
//
// Thread rule: the Qt main thread (the clipboard belongs to it); no state.
#include "delegate/SmartPtr.h"

#include <string>

namespace application::dm {

class InquiryAbstractValue;

class InquiryAbstractToClipboardService {
public:
  // createReport, then copyReport of it; an empty pointer copies nothing.
  static void copyReportToClipboard(const SmartPtr<InquiryAbstractValue>& summary);
  // The report text; an empty pointer gives the empty text.
  static std::string createReport(const SmartPtr<InquiryAbstractValue>& summary);
  // The text as plain text on the application's clipboard; without a Qt
  // application nothing happens.
  static void copyReport(const std::string& text);
};

}  // namespace application::dm
