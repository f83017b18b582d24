#include "domainmodel/inquiry/InquiryAbstractToClipboardService.h"

#include "domainmodel/inquiry/ClipboardReportLines.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QObject>
#include <QString>

#include <sstream>

namespace application::dm {
namespace {

std::string label(const char* german)
{
  return QObject::tr(german, "InquiryAbstractToClipboardService").toUtf8().toStdString();
}

// A heading line, then one line per posting and two empty lines.
void writeRecord(std::ostream& out, const char* heading, const ChatRecord& record)
{
  out << label(heading) << ":" << '\n';
  for (const auto& entry : record) {
    if (entry.second) writeReportLine(out, entry.second->senderName, entry.second->postingText());
  }
  out << '\n' << '\n';
}

}  // namespace

void InquiryAbstractToClipboardService::copyReportToClipboard(const SmartPtr<InquiryAbstractValue>& summary)
{
  if (summary) copyReport(createReport(summary));
}

std::string InquiryAbstractToClipboardService::createReport(const SmartPtr<InquiryAbstractValue>& summary)
{
  if (!summary) return std::string();
  std::ostringstream out;
  out << label("Supporter") << ":" << '\n' << summary->supporterName << '\n' << '\n';
  writeRecord(out, "Nachrichten", summary->chatRecord);
  writeRecord(out, "Verlauf", summary->historyRecord);
  return out.str();
}

void InquiryAbstractToClipboardService::copyReport(const std::string& text)
{
  if (QGuiApplication::instance() == nullptr) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QClipboard::Clipboard);
}

}  // namespace application::dm
