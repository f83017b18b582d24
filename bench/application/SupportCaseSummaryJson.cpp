// The stored form of a support-case summary whose chat and history hold 1000
// postings each: writing it and reading it back (createFromJson), against
// Boost.JSON's own serialize of the parsed text and parse of the same text
// in the same run.
#include "domainmodel/inquiry/InquiryAbstractValue.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include <string>

namespace {

using application::dm::ChatRecord;
using application::dm::DateTime;
using application::dm::InquiryAbstractValue;
using application::dm::Posting;

void fill(ChatRecord& record, const std::string& author, int count)
{
  for (int i = 0; i < count; ++i) {
    SmartPtr<Posting> posting(new Posting());
    posting->type = application::dm::CHAT;
    posting->senderName = author + " " + std::to_string(i % 3);
    posting->time = DateTime(1394183107, 0).addMs(i * 7);
    posting->text = "Zeile " + std::to_string(i) + " mit Grüßen und 5 € für alle&#xA;zweite Zeile";
    posting->tokens = {"-1"};
    posting->senderIdentity = application::dm::UserIdentity("home/Supporter~anna");
    record.emplace(ChatRecord::keyOf(*posting), posting);
  }
}

SmartPtr<InquiryAbstractValue> summary()
{
  SmartPtr<InquiryAbstractValue> made(new InquiryAbstractValue());
  made->clientDisplayName = "Jürgen Müller";
  made->supporterName = "Anna Support";
  made->supporterEmail = "anna@acme.example";
  made->companyName = "Acme € GmbH";
  made->companyAccountName = "0123456789";
  fill(made->chatRecord, "Anna", 1000);
  fill(made->historyRecord, "System", 1000);
  made->elapsedSeconds = 754;
  made->hasSupporter = made->hasCompany = true;
  made->creationTime = DateTime(1394003049, 0);
  made->lastSessionEndTime = DateTime(1394011800, 0);
  return made;
}

void BM_SummaryWrite(benchmark::State& state)
{
  const SmartPtr<InquiryAbstractValue> value = summary();
  for (auto _ : state) benchmark::DoNotOptimize(InquiryAbstractValue::asJson(value));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(InquiryAbstractValue::asJson(value).size()));
}

void BM_SummaryCreateFromJson(benchmark::State& state)
{
  const std::string text = InquiryAbstractValue::asJson(summary());
  for (auto _ : state) {
    const SmartPtr<InquiryAbstractValue> read = InquiryAbstractValue::createFromJson(text);
    if (!read) state.SkipWithError("the text did not read back");
    benchmark::DoNotOptimize(read.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_BoostJsonSerializeOfTheSameText(benchmark::State& state)
{
  const std::string text = InquiryAbstractValue::asJson(summary());
  const boost::json::value parsed = boost::json::parse(text);
  for (auto _ : state) benchmark::DoNotOptimize(boost::json::serialize(parsed));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_BoostJsonParseOfTheSameText(benchmark::State& state)
{
  const std::string text = InquiryAbstractValue::asJson(summary());
  for (auto _ : state) benchmark::DoNotOptimize(boost::json::parse(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(BM_SummaryWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryCreateFromJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoostJsonSerializeOfTheSameText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoostJsonParseOfTheSameText)->Unit(benchmark::kMillisecond);

}  // namespace
