// The clipboard reports: the summary layout and the chat-record layout line
// by line, the author's 40-character field, stored line breaks and XML
// entities, and the text as the clipboard holds it.
#include "domainmodel/inquiry/InquiryAbstractToClipboardService.h"
#include "domainmodel/inquiry/InquiryReportToClipboardService.h"
#include "support/DialogTesting.h"
#include "support/SummaryValues.h"

#include "PersonTexts.h"
#include "StringUtils.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace application::dm;
using application::testing::chatPosting;
using application::testing::enter;

const std::string cName40 = "Anna-Katharina Musterfrau-Supportleitung";  // 40 characters
const std::string cName45 = "Anna-Katharina Musterfrau-Supportleitung Nord";

ChatRecord recordOf(const std::string& author, const std::string& text)
{
  ChatRecord record;
  enter(record, chatPosting(author, application::testing::cCaseBegins, text));
  return record;
}

SmartPtr<InquiryAbstractValue> summaryWithChat(const ChatRecord& chat)
{
  SmartPtr<InquiryAbstractValue> summary(new InquiryAbstractValue());
  summary->supporterName = "Anna";
  summary->chatRecord = chat;
  return summary;
}

TEST(ClipboardReports, ASummaryWithoutSupporterAndPostingsIsItsThreeHeadingsAndEmptyLines)
{
  const SmartPtr<InquiryAbstractValue> empty(new InquiryAbstractValue());
  EXPECT_EQ(InquiryAbstractToClipboardService::createReport(empty),
            "Supporter:\n\n\nNachrichten:\n\n\nVerlauf:\n\n\n");
}

TEST(ClipboardReports, TheSummaryNamesTheSupporterAndListsChatThenHistoryInRecordOrder)
{
  const SmartPtr<InquiryAbstractValue> summary = application::testing::fullSummary();
  enter(summary->chatRecord, chatPosting("Jürgen Müller", application::testing::cCaseBegins + 90, "Danke"));
  const std::string pad12(40 - std::string("Anna Support").size(), ' ');
  // 13 characters, though "ü" is two bytes: the field counts characters.
  const std::string padJuergen(40 - 13, ' ');
  EXPECT_EQ(InquiryAbstractToClipboardService::createReport(summary),
            "Supporter:\nAnna Support\n\n"
            "Nachrichten:\nAnna Support" + pad12 + "Grüße, 5 €\nJürgen Müller" + padJuergen + "Danke\n\n\n"
            "Verlauf:\nSystem" + std::string(34, ' ') + "Start\n\n\n");
}

TEST(ClipboardReports, TheAuthorFieldIsFortyCharactersAndNeverCutsALongerName)
{
  struct Case {
    std::string author;
    std::string line;
  };
  const Case cases[] = {
      {cName40, cName40 + "Hallo\n"},
      {"Udo", "Udo" + std::string(37, ' ') + "Hallo\n"},
      {cName45, cName45 + "Hallo\n"},
      {"", std::string(40, ' ') + "Hallo\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.author);
    const ChatRecord record = recordOf(c.author, "Hallo");
    EXPECT_EQ(InquiryReportToClipboardService::getChatRecordAsString(record), c.line);
    EXPECT_EQ(InquiryAbstractToClipboardService::createReport(summaryWithChat(record)),
              "Supporter:\nAnna\n\nNachrichten:\n" + c.line + "\n\nVerlauf:\n\n\n");
  }
}

// Every person's text as author and as chat line: the author's field is 40
// characters whatever bytes they take, the chat record shows the line as it
// was typed, the summary as it is stored.
TEST(ClipboardReports, NamesAndTextsBeyondAsciiKeepTheirCharactersAndColumns)
{
  for (const norvale::testing::PersonText& c : norvale::testing::cPersonTexts) {
    SCOPED_TRACE(c.what);
    // Characters as Unicode counts them (an emoji is one, not two UTF-16 units).
    const auto characters = static_cast<std::size_t>(QString::fromStdString(c.text).toUcs4().size());
    ASSERT_LT(characters, 40u);
    const std::string padded = c.text + std::string(40 - characters, ' ');
    std::string stored;
    std::makeStringXMLConform(stored, c.text + "\n" + c.text);
    const ChatRecord record = recordOf(c.text, stored);
    EXPECT_EQ(InquiryReportToClipboardService::getChatRecordAsString(record),
              padded + c.text + "\n" + padded + c.text + "\n");
    EXPECT_EQ(InquiryAbstractToClipboardService::createReport(summaryWithChat(record)),
              "Supporter:\nAnna\n\nNachrichten:\n" + padded + stored + "\n\n\nVerlauf:\n\n\n");
  }
}

TEST(ClipboardReports, StoredLineBreaksSplitTheChatRecordButStayInTheSummary)
{
  const std::string pad(37, ' ');
  const ChatRecord record = recordOf("Udo", "x&#xA;&#xA;y");
  EXPECT_EQ(InquiryReportToClipboardService::getChatRecordAsString(record),
            "Udo" + pad + "x\nUdo" + pad + "\nUdo" + pad + "y\n");
  EXPECT_EQ(InquiryAbstractToClipboardService::createReport(summaryWithChat(record)),
            "Supporter:\nAnna\n\nNachrichten:\nUdo" + pad + "x&#xA;&#xA;y\n\n\nVerlauf:\n\n\n");
  // An empty text is one line with the name alone; a break at either end
  // gives an empty piece there; the comparison is case-sensitive.
  EXPECT_EQ(InquiryReportToClipboardService::getChatRecordAsString(recordOf("Udo", "")), "Udo" + pad + "\n");
  EXPECT_EQ(InquiryReportToClipboardService::getChatRecordAsString(recordOf("Udo", "&#xA;a&#xA;")),
            "Udo" + pad + "\nUdo" + pad + "a\nUdo" + pad + "\n");
  EXPECT_EQ(InquiryReportToClipboardService::getChatRecordAsString(recordOf("Udo", "a&#xa;b")),
            "Udo" + pad + "a&#xa;b\n");
}

TEST(ClipboardReports, EntitiesAreDecodedOnceInTheChatRecordOnly)
{
  const std::string pad(37, ' ');
  struct Case {
    std::string stored;
    std::string shown;
  };
  const Case cases[] = {
      {"a &lt; b", "a < b"},
      {"&amp;lt;", "&lt;"},
      {"&quot;Tom&apos;s&quot; &gt; &amp;", "\"Tom's\" > &"},
      {"&uuml; bleibt", "&uuml; bleibt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const ChatRecord record = recordOf("Udo", c.stored);
    EXPECT_EQ(InquiryReportToClipboardService::getChatRecordAsString(record), "Udo" + pad + c.shown + "\n");
    EXPECT_EQ(InquiryAbstractToClipboardService::createReport(summaryWithChat(record)),
              "Supporter:\nAnna\n\nNachrichten:\nUdo" + pad + c.stored + "\n\n\nVerlauf:\n\n\n");
  }
}

TEST(ClipboardReports, TheChatRecordListsPostingsInRecordOrder)
{
  ChatRecord record;
  enter(record, chatPosting("Zoe", application::testing::cCaseBegins + 5, "zwei"));
  enter(record, chatPosting("Anna", application::testing::cCaseBegins + 5, "eins"));
  enter(record, chatPosting("Bert", application::testing::cCaseBegins + 9, "drei"));
  EXPECT_EQ(InquiryReportToClipboardService::getChatRecordAsString(record),
            "Anna" + std::string(36, ' ') + "eins\nZoe" + std::string(37, ' ') + "zwei\nBert" + std::string(36, ' ') +
                "drei\n");
  EXPECT_EQ(InquiryReportToClipboardService::getChatRecordAsString(ChatRecord()), "");
}

TEST(ClipboardReports, TheClipboardHoldsTheTextAsWrittenNonAsciiIncluded)
{
  application::testing::inDialogApplication([] {
    const std::string text = "Grüße aus Köln, 5 €\nzweite Zeile\n";
    InquiryAbstractToClipboardService::copyReport(text);
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard).toUtf8().toStdString(), text);

    const SmartPtr<InquiryAbstractValue> summary = application::testing::fullSummary();
    InquiryAbstractToClipboardService::copyReportToClipboard(summary);
    const std::string held = QGuiApplication::clipboard()->text(QClipboard::Clipboard).toUtf8().toStdString();
    EXPECT_EQ(held, InquiryAbstractToClipboardService::createReport(summary));
    EXPECT_NE(held.find("Grüße, 5 €"), std::string::npos);
  });
}

}  // namespace
