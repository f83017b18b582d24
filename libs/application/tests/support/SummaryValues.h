#pragma once
// Summaries of support cases as the tests make and compare them: a full one
// with every field set (non-ASCII names and texts included), chat postings,
// and every field of two summaries side by side as text, so that a failed
// comparison names the field. Any thread.
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/log/ChatRecord.h"
#include "domainmodel/values/Url.h"

#include <cstdint>
#include <map>
#include <string>

namespace application::testing {

// 2014-03-05T07:04:09Z and 2014-03-05T09:30:00Z.
constexpr std::int64_t cCaseBegins = 1394003049;
constexpr std::int64_t cCaseEnds = 1394011800;

inline SmartPtr<dm::Posting> chatPosting(const std::string& author, std::int64_t seconds, const std::string& text)
{
  SmartPtr<dm::Posting> made(new dm::Posting());
  made->type = dm::CHAT;
  made->senderName = author;
  made->time = dm::DateTime(seconds, 250);
  made->text = text;
  made->tokens = {"-1"};
  made->senderIdentity = dm::UserIdentity("Supporter~anna");
  return made;
}

inline void enter(dm::ChatRecord& record, const SmartPtr<dm::Posting>& posting)
{
  record.emplace(dm::ChatRecord::keyOf(*posting), posting);
}

inline SmartPtr<dm::InquiryAbstractValue> fullSummary()
{
  SmartPtr<dm::InquiryAbstractValue> s(new dm::InquiryAbstractValue());
  s->clientDisplayName = "Jürgen Müller";
  s->supporterName = "Anna Support";
  s->supporterEmail = "anna@acme.example";
  s->supporterTelefon = "+49 30 1234";
  s->supporterAvatarId = "acme#anna@acme.example";
  s->companyEmail = "info@acme.example";
  s->companyName = "Acme € GmbH";
  s->companyAccountName = "0123456789";
  s->clientModulColor = "#102030";
  s->clientModulTextColor = "#ffffff";
  s->guestEndSplashScreenUrl =
      dm::SplashScreenUrlValue(dm::Url("https://www.acme.example:443/ende", "", "", ""), hx::Point(640, 480), 7);
  enter(s->chatRecord, chatPosting("Anna Support", cCaseBegins + 60, "Grüße, 5 €"));
  enter(s->historyRecord, chatPosting("System", cCaseBegins + 1, "Start"));
  s->elapsedSeconds = 754;
  s->hasSupporter = true;
  s->hasCompany = true;
  s->reasonOfCreation = dm::SupporterCreatedSupportCase;
  s->creationTime = dm::DateTime(cCaseBegins, 0);
  s->lastSessionEndTime = dm::DateTime(cCaseEnds, 0);
  return s;
}

inline std::string recordText(const dm::ChatRecord& record)
{
  std::string text;
  for (const auto& [key, posting] : record) {
    text += key.first.toISO8601_w_MS() + "|" + key.second + "|";
    text += posting ? posting->senderName + "|" + posting->text + "|" + posting->time.toISO8601_w_MS() + "|" +
                          std::string(posting->senderIdentity) + ";"
                    : std::string("null;");
  }
  return text;
}

// Every field by name, as text.
inline std::map<std::string, std::string> fieldsOf(const dm::InquiryAbstractValue& s)
{
  const auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
  const dm::SplashScreenUrlValue& page = s.guestEndSplashScreenUrl;
  return {{"clientDisplayName", s.clientDisplayName},
          {"supporterName", s.supporterName},
          {"supporterEmail", s.supporterEmail},
          {"supporterTelefon", s.supporterTelefon},
          {"supporterAvatarId", s.supporterAvatarId},
          {"companyEmail", s.companyEmail},
          {"companyName", s.companyName},
          {"companyAccountName", s.companyAccountName},
          {"clientModulColor", s.clientModulColor},
          {"clientModulTextColor", s.clientModulTextColor},
          {"guestEndSplashScreenUrl", page.url().toString() + " " + std::to_string(page.size().x) + "x" +
                                          std::to_string(page.size().y) + " " + std::to_string(page.number())},
          {"chatRecord", recordText(s.chatRecord)},
          {"historyRecord", recordText(s.historyRecord)},
          {"elapsedSeconds", std::to_string(s.elapsedSeconds)},
          {"showSupporterPicture", flag(s.showSupporterPicture)},
          {"showChat", flag(s.showChat)},
          {"showHistory", flag(s.showHistory)},
          {"hasSupporter", flag(s.hasSupporter)},
          {"hasCompany", flag(s.hasCompany)},
          {"reasonOfCreation", std::to_string(static_cast<int>(s.reasonOfCreation))},
          {"creationTime", std::to_string(s.creationTime.totalMs())},
          {"lastSessionEndTime", std::to_string(s.lastSessionEndTime.totalMs())}};
}

}  // namespace application::testing
