// The company's archive of support cases:
// - one entry with three chats of 1000 postings each, written into the
//   archive and read back (JSON text, deflate, Base64 and the outer JSON
//   text each way), against zlib's compress2 at level 1 with libb64 on the
//   same inner text, and back (libb64, uncompress);
// - listing an archive of 1000 entries by its keys (inquiryIdentities, no
//   entry inflated) against decoding every entry (inquiryArchives).
// Both sides of each pair run in the same process and run.
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "domainmodel/log/Posting.h"
#include "presentation/JsonMessage.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

// libb64's C headers declare no C linkage of their own.
extern "C" {
#include <b64/cdecode.h>
#include <b64/cencode.h>
}

namespace {

using namespace application;

constexpr int cPostings = 1000;
constexpr int cEntries = 1000;

// A read model that hands createArchive three filled chat records.
class RecordsModel : public dm::InquiryRdModelProjectionArchive {
public:
  dm::ChatRecord records;
  dm::ChatRecord assignedChatRecords() const override { return records; }
  dm::ChatRecord assignedHistoryRecords() const override { return records; }
  dm::ChatRecord supportNotesRecords() const override { return records; }
};

SmartPtr<dm::Inquiry> inquiry(const std::string& identity)
{
  SmartPtr<dm::Inquiry> made(new dm::Inquiry());
  made->setIdentity(identity);
  made->creationTime(dm::DateTime(1600000000, 123));
  made->lastAssignedSessionTime(dm::DateTime(1690000000, 0));
  made->descriptionTitle("Der Drucker druckt nicht");
  return made;
}

const SmartPtr<dm::InquiryArchived>& bigEntry()
{
  static const SmartPtr<dm::InquiryArchived> entry = [] {
    SmartPtr<RecordsModel> model(new RecordsModel());
    for (int i = 0; i < cPostings; ++i) {
      SmartPtr<dm::Posting> posting(new dm::Posting());
      posting->senderName = i % 2 ? "Bert Kunde" : "Sven Supporter";
      posting->type = dm::CHAT;
      posting->time = dm::DateTime(1600000000 + i, static_cast<std::uint32_t>(i % 1000));
      posting->tokens = {"-1"};
      posting->text = "Zeile " + std::to_string(i) + ": bitte einmal neu starten und dann wieder melden.";
      model->records[dm::ChatRecord::keyOf(*posting)] = posting;
    }
    return dm::InquiryArchived::createArchive(SmartPtr<dm::InquiryRdModelProjection>(model.get()),
                                              inquiry("Inquiry~big"));
  }();
  return entry;
}

std::string innerText(const dm::InquiryArchived& entry)
{
  sl::JsonMessage message;
  entry.serialize(message);
  return message.asCompactString();
}

void BM_ArchiveWriteAndReadEntry(benchmark::State& state)
{
  const SmartPtr<dm::InquiriesArchive> archive(new dm::InquiriesArchive());
  archive->setIdentity("InquiriesArchive~bench");
  const dm::InquiryIdentity identity("Inquiry~big");
  const std::size_t inner = innerText(*bigEntry()).size();
  for (auto _ : state) {
    archive->syncInquiry(bigEntry());
    const SmartPtr<dm::InquiryArchived> back = archive->archivedInquiry(identity);
    if (!back) state.SkipWithError("the entry did not read back");
    benchmark::DoNotOptimize(back.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inner));
  state.counters["stored_bytes"] = static_cast<double>(archive->get(dm::InquiriesArchive::keyOf("Inquiry~big")).size());
  archive->onShutdownBegin();
}

void BM_Compress2AndLibb64SameInnerText(benchmark::State& state)
{
  const std::string inner = innerText(*bigEntry());
  std::vector<char> packed(compressBound(inner.size()));
  std::string text(packed.size() * 2 + 16, '\0');
  std::string plain(inner.size(), '\0');
  for (auto _ : state) {
    uLongf size = packed.size();
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(inner.data()),
              inner.size(), 1);
    base64_encodestate encoder;
    base64_init_encodestate(&encoder);
    int written = base64_encode_block(packed.data(), static_cast<int>(size), text.data(), &encoder);
    written += base64_encode_blockend(text.data() + written, &encoder);
    base64_decodestate decoder;
    base64_init_decodestate(&decoder);
    const int n = base64_decode_block(text.data(), written, packed.data(), &decoder);
    uLongf out = plain.size();
    if (uncompress(reinterpret_cast<Bytef*>(plain.data()), &out, reinterpret_cast<const Bytef*>(packed.data()),
                   static_cast<uLong>(n)) != Z_OK)
      state.SkipWithError("uncompress failed");
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inner.size()));
}

const SmartPtr<dm::InquiriesArchive>& bigArchive()
{
  static const SmartPtr<dm::InquiriesArchive> archive = [] {
    SmartPtr<dm::InquiriesArchive> made(new dm::InquiriesArchive());
    made->setIdentity("InquiriesArchive~bench");
    for (int i = 0; i < cEntries; ++i)
      made->syncInquiry(dm::InquiryArchived::createArchive({}, inquiry("Inquiry~" + std::to_string(i))));
    return made;
  }();
  return archive;
}

void BM_ArchiveInquiryIdentities(benchmark::State& state)
{
  bigArchive();  // made before the clock runs
  for (auto _ : state) {
    const auto identities = bigArchive()->inquiryIdentities();
    if (identities.size() != static_cast<std::size_t>(cEntries)) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(identities.size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * cEntries);
}

void BM_ArchiveInquiryArchives(benchmark::State& state)
{
  bigArchive();
  for (auto _ : state) {
    const auto entries = bigArchive()->inquiryArchives();
    if (entries.size() != static_cast<std::size_t>(cEntries)) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(entries.size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * cEntries);
}

}  // namespace

BENCHMARK(BM_ArchiveWriteAndReadEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compress2AndLibb64SameInnerText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveInquiryIdentities)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchiveInquiryArchives)->Unit(benchmark::kMillisecond);
