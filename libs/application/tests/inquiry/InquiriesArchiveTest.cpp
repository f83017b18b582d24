// The company's archive of support cases: the stored form of an entry
// against zlib's own stream and a fixed inner text, the keys, the state
// word, reading older entries, restoring into a recreated inquiry, making
// an entry through a read model, and entries from other programs that do
// not read.
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryClientInformation.h"
#include "domainmodel/log/Posting.h"
#include "LogCapture.h"
#include "mem/MemoryAtomList.h"
#include "presentation/JsonMessage.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "support/HeldBackRepository.h"
#include "support/InquiryDoubles.h"
#include "support/MainThreadQueue.h"
#include "support/TimeZone.h"
#include "support/UserKinds.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

using namespace application;
using namespace application::testing;
using dm::InquiriesArchive;
using dm::InquiryArchived;

// The stored form around an inner text, as another program writes it.
std::string storedAround(const std::string& inner)
{
  hx::mem::MemoryAtomList block;
  block.push_back(inner.data(), static_cast<unsigned>(inner.size()));
  sl::JsonMessage message;
  message.WriteBinary(block);
  return message.asCompactString();
}

// The inner text of a stored form, and the raw zlib stream.
std::string innerOf(const std::string& stored)
{
  sl::JsonMessage message;
  message.reset(stored);
  hx::mem::MemoryAtomList block;
  message.ReadBinary(block);
  std::string text;
  block.read(text, block.size());
  return text;
}

std::string base64Of(const std::string& stored)
{
  // The outer message is ["<base64>"], its line breaks escaped as "\n".
  const auto first = stored.find('"');
  const auto last = stored.rfind('"');
  std::string text = stored.substr(first + 1, last - first - 1);
  for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at)) text.erase(at, 2);
  return text;
}

std::string unbase64(const std::string& text)
{
  const hx::mem::MemoryAtomList encoded(text.data(), static_cast<unsigned>(text.size()));
  hx::mem::MemoryAtomList bytes;
  hx::mem::MemoryAtomList::unbase64(bytes, encoded);
  std::string out;
  bytes.read(out, bytes.size());
  return out;
}

// zlib's own stream of the bytes with window bits 14.
std::string deflate14(const std::string& in, int level, int memLevel)
{
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, 14, memLevel, Z_DEFAULT_STRATEGY) != Z_OK) return std::string();
  std::string out(deflateBound(&zs, in.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return rc == Z_STREAM_END ? out : std::string();
}

std::string base64(const std::string& bytes)
{
  const hx::mem::MemoryAtomList raw(bytes.data(), static_cast<unsigned>(bytes.size()));
  hx::mem::MemoryAtomList text;
  hx::mem::MemoryAtomList::base64(text, raw);
  std::string out;
  text.peek(out);
  return out;
}

// A read model that hands createArchive and dearchive the objects of a
// recreated inquiry.
class ObjectsModel : public dm::InquiryRdModelProjectionArchive {
public:
  SmartPtr<dm::Inquiry> live;
  SmartPtr<ScriptedChat> chat, history, notes;
  SmartPtr<dm::InquiryDescription> text;
  SmartPtr<dm::Inquiry> inquiry() const override { return live; }
  SmartPtr<dm::Chat> assignedChat() const override { return SmartPtr<dm::Chat>(chat.get()); }
  SmartPtr<dm::Chat> assignedHistory() const override { return SmartPtr<dm::Chat>(history.get()); }
  SmartPtr<dm::Chat> supportNotes() const override { return SmartPtr<dm::Chat>(notes.get()); }
  dm::ChatRecord assignedChatRecords() const override { return chat ? chat->record : dm::ChatRecord(); }
  dm::ChatRecord assignedHistoryRecords() const override { return history ? history->record : dm::ChatRecord(); }
  dm::ChatRecord supportNotesRecords() const override { return notes ? notes->record : dm::ChatRecord(); }
  SmartPtr<dm::InquiryDescription> description() const override { return text; }
};

// Objects that note their writes in the journal.
class JournalInquiry : public dm::Inquiry {
public:
  std::vector<std::string>* journal = nullptr;
  void setPersistantKey(const std::string& key, const std::string& value) override
  {
    if (journal) journal->push_back("inquiry " + key);
    dm::Inquiry::setPersistantKey(key, value);
  }
  using dm::Inquiry::setPersistantKey;
};
class JournalDescription : public dm::InquiryDescription {
public:
  std::vector<std::string>* journal = nullptr;
  void setPersistantKey(const std::string& key, const std::string& value) override
  {
    if (journal) journal->push_back("description " + key);
    dm::InquiryDescription::setPersistantKey(key, value);
  }
  using dm::InquiryDescription::setPersistantKey;
};

dm::Posting* archivedPosting(const char* sender, std::int64_t seconds, const char* text)
{
  auto* made = new dm::Posting();
  made->senderName = sender;
  made->type = dm::CHAT;
  made->time = dm::DateTime(hx::time::DateTime(seconds, 5));
  made->tokens = {"-1"};
  made->text = text;
  return made;
}

class InquiryArchive : public ::testing::Test {
protected:
  InquiryArchive()
  {
    rpc->serverTime = hx::time::DateTime(1700000000, 250);
    services.registerType("RpcService", SmartPtr<::service::Service>(rpc.get()));
    archive->setIdentity("InquiriesArchive~acme");
  }
  ~InquiryArchive() override
  {
    for (const auto& made : inquiries) made->onShutdownBegin();
    archive->onShutdownBegin();
    main.drain();
  }
  template <class T = dm::Inquiry>
  SmartPtr<T> inquiry(const std::string& identity)
  {
    SmartPtr<T> made(new T());
    made->setIdentity(identity);
    made->setServiceRepository(&services);
    made->creationTime(dm::DateTime(hx::time::DateTime(1600000000, 123)));
    made->lastAssignedSessionTime(dm::DateTime(hx::time::DateTime(1690000000, 0)));
    inquiries.push_back(SmartPtr<dm::Inquiry>(made.get()));
    return made;
  }
  static void state(const SmartPtr<dm::Inquiry>& inquiry, int explicitState)
  {
    inquiry->setPersistantKey(dm::Inquiry::cExplicitStateKey, "[" + std::to_string(explicitState) + "]");
    inquiry->notifyChange();
  }

  MainThreadQueue main;
  ::service::ServiceRepository services;
  SmartPtr<FakeRpcService> rpc{new FakeRpcService("home-s")};
  SmartPtr<InquiriesArchive> archive{new InquiriesArchive()};
  std::vector<SmartPtr<dm::Inquiry>> inquiries;
};

// The golden entry: one posting in each chat, a reserved inquiry with a
// title, client data, a description text and two stored pairs of its own.
const char* const cGoldenInner =
    "[[\"1.1\",\"Inquiry~g\",\"2020-09-13T12:26:40:123Z\",\"Bert\",\"\",\"Drucker\",17,0,1,\"sven@acme\",\"ACME\",\"08"
    "15\",[\"1.0\",[[[[\"2020-09-13T12:28:20:005Z\",\"Bert\"]],\"1.0\",\"CHAT\",\"Bert\",\"Hallo\",\"2020-09-13T12:28"
    ":20:005Z\",[\"-1\"],\"\"]]],[\"1.0\",[]],[\"1.0\",[]],[[\"CreationTime\",\"[\\\"2020-09-13T12:26:40:123Z\\\"]\"],"
    "[\"DescriptionTitle\",\"Drucker\"],[\"InquiryId\",\"[17]\"],[\"cClientInformation\",\"[[\\\"1.0\\\",\\\"ACME\\\",\\\""
    "Bert\\\",\\\"0815\\\",\\\"id7\\\"]]\"],[\"cEndTimeOfLastAssignedSession\",\"[\\\"2023-07-22T04:26:40:000Z\\\"]\"],["
    "\"cPswd\",\"s3cr3t\"],[\"cReservedBy\",\"[[\\\"1.0\\\",[\\\"1.2\\\",\\\"\\\",\\\"\\\",\\\"CompanyAccount~acme\\\",\\\"Support"
    "er\\\",\\\"\\\",\\\"Sven\\\",\\\"Levelable_by_Myself\\\",0,\\\"Follow_Supporter\\\",\\\"2t8p5yam2d1c5qx\\\",\\\"sven@acm"
    "e\\\",4],\\\"1970-01-01T00:00:00:000Z\\\",0,false]]\"],[\"lastmodified\",\"[\\\"2023-11-14T22:13:20Z\\\"]\"]],\""
    "Der Drucker druckt nicht.\",\"2023-07-22T04:26:40:000Z\"]]";
// Python's zlib.compressobj(1, zlib.DEFLATED, 14, 7) over that text, in
// Base64.
const char* const cGoldenStream =
    "aAVtUlFvmzAQ/iuRn6GyTTJSnpaSVo3UatPCUwmKqDk6q2Co7aTjpb99Z0PSNRqy8Nnn++677y7PCbtiJCAb9XaQevh4QZtT"
    "TkN6HbIoYzzh35I5TRiPntB1A9rihmutD+IVNAlYHNCABcQcQX0vRQvoXKWPt7jRJVuQwKWguOF3Cb1MOE0oXZyhiyIYX5P0"
    "fpUhxJTwvmyaDo8X1P6Jz0nICEaTAjFOKS/MnKQaSis7lUnPM99dIp6L3ZEC4XKyBiO07Mcg27jqTqU796TbpsL7nMVjjEgb"
    "CcpuVN3p1udzXkyGQuxIsPP6eMOV5w0nlTdkFWPqCedWVY7pj/qhNHZljHxRUG0BjU45SE8/Cmkccp7R+dQrSunTib74ad4d"
    "NxMJHVlfkfgFBvQRqpvhCy3Pj3sSn7+0a/tSDSshuoOyH66/3rk99H2nLejPp1scAH96gCM05XMD++dh/zgYaGq8p1j3XYdt"
    "fN9/DeZ22S+GsuUVE4u3Px7iPEx4mhcYya5jnEmGK6NuZMbl6kTgumwMTJo1qFTbVbKW4HsyScRYyOYZ5wmLcOZGeXBa1qBn"
    "UztnlZtoO1NS/LZXqAzO2n+lxe78BRTD5sY=";

TEST_F(InquiryArchive, TheStoredFormIsTheInnerTextDeflatedAsZlibItselfDoes)
{
  // "lastmodified" is local time with its offset, so the inner text names
  // the zone the entry was written in; everything else is the same under
  // every zone. zlib's own stream of the inner text is the reference in
  // each; the fixed stream was made of the text written under UTC.
  struct Zone {
    const char* tz;
    const char* lastModified;
    bool fixedStream;
  };
  const Zone zones[] = {{"UTC0", "2023-11-14T22:13:20Z", true},
                        {"CET-1CEST,M3.5.0,M10.5.0/3", "2023-11-14T23:13:20+01:00", false}};
  for (const Zone& zone : zones) {
    SCOPED_TRACE(zone.tz);
    const TimeZone local(zone.tz);
    std::string golden = cGoldenInner;
    const std::string utcStamp = "2023-11-14T22:13:20Z";
    golden.replace(golden.find(utcStamp), utcStamp.size(), zone.lastModified);
    const SmartPtr<dm::Inquiry> live = inquiry("Inquiry~g");
    live->set(17u);
    live->descriptionTitle("Drucker");
    live->clientInformation(dm::Inquiry::InquiryClientInformation::create("ACME", "Bert", "0815", "id7"));
    // A reservation as another program stored it (a fixed UUID).
    live->setPersistantKey(dm::Inquiry::cReservedByKey,
                           "[[\"1.0\",[\"1.2\",\"\",\"\",\"CompanyAccount~acme\",\"Supporter\",\"\",\"Sven\","
                           "\"Levelable_by_Myself\",0,\"Follow_Supporter\",\"2t8p5yam2d1c5qx\",\"sven@acme\",4],"
                           "\"1970-01-01T00:00:00:000Z\",0,false]]");
    live->notifyChange();
    ASSERT_TRUE(live->isReserved());
    live->password("s3cr3t");
    SmartPtr<ObjectsModel> model(new ObjectsModel());
    model->live = live;
    model->chat = new ScriptedChat();
    model->history = new ScriptedChat();
    model->notes = new ScriptedChat();
    dm::Posting* const line = archivedPosting("Bert", 1600000100, "Hallo");
    model->chat->record[dm::ChatRecord::keyOf(*line)] = SmartPtr<dm::Posting>(line);
    model->text = new dm::InquiryDescription();
    model->text->description("Der Drucker druckt nicht.");
    model->text->updateContentToServerIfChanged();
    const SmartPtr<InquiryArchived> entry = InquiryArchived::createArchive(SmartPtr<dm::InquiryRdModelProjection>(model.get()), live);
    const std::string stored = InquiriesArchive::encode(*entry);
    const std::string inner = innerOf(stored);
    EXPECT_EQ(inner, golden);

    // The same bytes as zlib at level 1, window bits 14, memory level 7.
    if (zone.fixedStream) EXPECT_EQ(unbase64(base64Of(stored)), unbase64(cGoldenStream));
    EXPECT_EQ(unbase64(base64Of(stored)), deflate14(inner, 1, 7));

    // Read back: every field but the client identification.
    archive->syncInquiry(entry);
    const SmartPtr<InquiryArchived> back = archive->archivedInquiry(dm::InquiryIdentity("Inquiry~g"));
    ASSERT_TRUE(back);
    EXPECT_EQ(InquiriesArchive::encode(*back), stored);
    EXPECT_EQ(entry->descriptionClientId(), "id7");
    EXPECT_EQ(back->descriptionClientId(), "");
    EXPECT_EQ(back->persistantValues().at(dm::Inquiry::cPasswordKey), live->get(dm::Inquiry::cPasswordKey));
    EXPECT_EQ(back->displayNameOfReservedSupporter(), live->reserver()->logonName());
    EXPECT_EQ(back->assignedChatRecords().size(), 1u);
  }
}

TEST_F(InquiryArchive, AnIdentityWithATildeIsKeptEscapedAndListedBackWithoutDecoding)
{
  archive->syncInquiry(InquiryArchived::createArchive({}, inquiry("Inquiry~a~b")));
  EXPECT_TRUE(archive->has("Inquiry{TILDE}a{TILDE}b"));
  // An entry that does not decode is still listed by its key.
  archive->setPersistantKey("Inquiry{TILDE}bad", "[\"not base64 !\"]");
  EXPECT_EQ(archive->inquiryIdentities(), (std::deque<dm::Identity>{"Inquiry~a~b", "Inquiry~bad"}));
  EXPECT_EQ(archive->archivedInquiryIdentities(), (std::deque<dm::Identity>{"Inquiry~a~b"}));
  ASSERT_TRUE(archive->archivedInquiry(dm::InquiryIdentity("Inquiry~a~b")));
  archive->removeInquiry(dm::InquiryIdentity("Inquiry~a~b"));
  EXPECT_FALSE(archive->has("Inquiry{TILDE}a{TILDE}b"));
  EXPECT_FALSE(archive->archivedInquiry(dm::InquiryIdentity("Inquiry~a~b")));
}

TEST_F(InquiryArchive, TheStateWordHoldsTheAssignmentAndTheState)
{
  const SmartPtr<dm::Supporter> s(new SupporterKind());
  const struct {
    bool assigned;
    int explicitState;
    std::uint32_t bits;
  } rows[] = {
      {false, 0, 1}, {false, 1, 5}, {false, 2, 9}, {true, 0, 2}, {true, 1, 6}, {true, 2, 10},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bits);
    const SmartPtr<dm::Inquiry> live = inquiry("Inquiry~s" + std::to_string(row.bits));
    if (row.assigned) live->overtakeInquiryBySupporter(s);
    state(live, row.explicitState);
    archive->syncInquiry(InquiryArchived::createArchive({}, live));
    const SmartPtr<InquiryArchived> back = archive->archivedInquiry(dm::InquiryIdentity(live->getIdentity()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->stateBits(), row.bits);
  }
}

TEST_F(InquiryArchive, ArchivingTwiceKeepsOneKeyAndTheLaterEntry)
{
  const SmartPtr<dm::Inquiry> live = inquiry("Inquiry~t");
  live->descriptionTitle("first");
  archive->syncInquiry(InquiryArchived::createArchive({}, live));
  live->descriptionTitle("second");
  archive->syncInquiry(InquiryArchived::createArchive({}, live));
  EXPECT_EQ(archive->get().size(), 1u);
  EXPECT_EQ(archive->archivedInquiry(dm::InquiryIdentity("Inquiry~t"))->descriptionTitle(), "second");
}

TEST_F(InquiryArchive, AnEntryBelowVersionOneOneEndsWithoutTheEndTime)
{
  const SmartPtr<dm::Inquiry> live = inquiry("Inquiry~o");
  const std::string current = innerOf(InquiriesArchive::encode(*InquiryArchived::createArchive({}, live)));
  // The older form: its version, and no end time after the description.
  std::string older = current;
  older.replace(older.find("\"1.1\""), 5, "\"1.0\"");
  older = older.substr(0, older.rfind(",\"")) + "]]";
  archive->setPersistantKey(InquiriesArchive::keyOf("Inquiry~o"), storedAround(older));
  const SmartPtr<InquiryArchived> back = archive->archivedInquiry(dm::InquiryIdentity("Inquiry~o"));
  ASSERT_TRUE(back) << older;
  EXPECT_TRUE(back->lastAssignedSessionEndTime().empty());
  EXPECT_EQ(back->creationTime(), live->creationTime());
  // The same text with the current version reads the time.
  const SmartPtr<InquiryArchived> full = InquiriesArchive::decode(storedAround(current));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->lastAssignedSessionEndTime(), live->lastAssignedSessionTime());
}

TEST_F(InquiryArchive, WithoutAReadModelTheRecordsTextAndPairsStayEmpty)
{
  const SmartPtr<dm::Inquiry> live = inquiry("Inquiry~n");
  live->descriptionTitle("title");
  const SmartPtr<InquiryArchived> entry = InquiryArchived::createArchive({}, live);
  EXPECT_TRUE(entry->assignedChatRecords().empty());
  EXPECT_TRUE(entry->assignedHistoryRecords().empty());
  EXPECT_TRUE(entry->supportNotesRecords().empty());
  EXPECT_TRUE(entry->persistantValues().empty());
  EXPECT_EQ(entry->descriptionContent(), "");
  EXPECT_EQ(entry->descriptionTitle(), "title");
  EXPECT_EQ(entry->displayNameOfReservedSupporter(), "");
  EXPECT_EQ(entry->accountNameOfReservedSupporter(), "");
}

TEST_F(InquiryArchive, DearchiveWritesTheChatsThenTheDescriptionThenThePairs)
{
  std::vector<std::string> journal;
  const SmartPtr<dm::Inquiry> source = inquiry("Inquiry~d");
  source->descriptionTitle("restored");
  SmartPtr<ObjectsModel> from(new ObjectsModel());
  from->live = source;
  from->chat = new ScriptedChat();
  dm::Posting* const line = archivedPosting("Bert", 1600000100, "Hallo");
  from->chat->record[dm::ChatRecord::keyOf(*line)] = SmartPtr<dm::Posting>(line);
  from->text = new dm::InquiryDescription();
  from->text->description("Text");
  from->text->updateContentToServerIfChanged();
  const SmartPtr<InquiryArchived> entry =
      InquiryArchived::createArchive(SmartPtr<dm::InquiryRdModelProjection>(from.get()), source);

  SmartPtr<ObjectsModel> to(new ObjectsModel());
  const SmartPtr<JournalInquiry> target = inquiry<JournalInquiry>("Inquiry~d");
  target->journal = &journal;
  to->live = SmartPtr<dm::Inquiry>(target.get());
  for (auto [slot, name] : {std::pair{&to->chat, "Chat~c"}, std::pair{&to->history, "Chat~h"}, std::pair{&to->notes, "Chat~n"}}) {
    *slot = new ScriptedChat();
    (*slot)->setIdentity(name);
    (*slot)->journal = &journal;
  }
  SmartPtr<JournalDescription> description(new JournalDescription());
  description->journal = &journal;
  to->text = SmartPtr<dm::InquiryDescription>(description.get());
  entry->dearchive(SmartPtr<dm::InquiryRdModelProjection>(to.get()));

  ASSERT_GE(journal.size(), 5u);
  EXPECT_EQ(journal[0], "records Chat~c");
  EXPECT_EQ(journal[1], "records Chat~h");
  EXPECT_EQ(journal[2], "records Chat~n");
  EXPECT_EQ(journal[3].rfind("description ", 0), 0u) << journal[3];
  EXPECT_EQ(journal.back().rfind("inquiry ", 0), 0u);
  EXPECT_EQ(to->chat->record.size(), 1u);
  EXPECT_EQ(description->description(), "Text");
  EXPECT_FALSE(description->hasPendingChange()) << "pushed";
  EXPECT_EQ(target->descriptionTitle(), "restored");
  description->onShutdownBegin();
}

TEST_F(InquiryArchive, CreateReportsTheReadModelsErrorAndWritesNothing)
{
  std::unique_ptr<HeldBackRepository> facade(new HeldBackRepository(&services));
  const SmartPtr<dm::Inquiry> live = inquiry("Inquiry~f");
  live->setPersistantKey(dm::Inquiry::cAssignedChatKey, "Chat~c");
  std::vector<hx::ErrorID> errors;
  int made = 0;
  InquiryArchived::create([&](const SmartPtr<InquiryArchived>&) { ++made; },
                          [&](hx::ErrorID error) { errors.push_back(error); }, facade.get(), live);
  main.drain();
  ASSERT_TRUE(facade->fail("chat", "Chat~c", hx::sl_ObjectIsFinishing));
  while (facade->fail("chat", "")) {
  }
  main.drain();
  EXPECT_EQ(made, 0);
  EXPECT_EQ(errors, std::vector<hx::ErrorID>{hx::sl_ObjectIsFinishing});
  EXPECT_TRUE(archive->get().empty());

  // A read model that arrives gives the entry.
  InquiryArchived::create([&](const SmartPtr<InquiryArchived>& entry) { made += entry->identity() == "Inquiry~f"; },
                          {}, facade.get(), live);
  main.drain();
  for (const char* chat : {"Chat~c", "", ""})
    ASSERT_TRUE(facade->answer("chat", chat, SmartPtr<dm::Chat>(new ScriptedChat())));
  main.drain();
  EXPECT_EQ(made, 1);
  facade.reset();
  main.drain();
}

TEST_F(InquiryArchive, EntriesThatDoNotReadAreSkippedWithOneWarningNamingTheKey)
{
  const std::string good = InquiriesArchive::encode(*InquiryArchived::createArchive({}, inquiry("Inquiry~ok")));
  const std::string goodInner = innerOf(good);
  // A stream that inflates one byte past the message's bound.
  const std::string huge = "[\"" + base64(deflate14(std::string((64u << 20) + 1, '\0'), 9, 8)) + "\"]";
  ASSERT_GT(huge.size(), 10u);
  std::string broken = good;
  broken[broken.size() / 2] = broken[broken.size() / 2] == 'A' ? 'B' : 'A';
  const struct {
    const char* name;
    std::string stored;
  } rows[] = {
      {"outer not JSON", "not json"},
      {"corrupt base64", "[\"%%%%\"]"},
      {"broken zlib", broken},
      {"truncated zlib", storedAround(goodInner).substr(0, 20) + "\"]"},
      {"oversized zlib", huge},
      {"inner not JSON", storedAround("{not json")},
      {"inner of other kinds", storedAround("[[\"1.1\",17,{\"a\":1}]]")},
      {"inner cut short", storedAround(goodInner.substr(0, goodInner.size() / 2))},
  };
  archive->setPersistantKey("Inquiry{TILDE}ok", good);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string key = std::string("Inquiry{TILDE}") + row.name;
    archive->setPersistantKey(key, row.stored);
    norvale::testing::LogCapture log;
    EXPECT_FALSE(archive->archivedInquiry(dm::InquiryIdentity(std::string("Inquiry~") + row.name)));
    EXPECT_FALSE(archive->archivedInquiry(dm::InquiryIdentity(std::string("Inquiry~") + row.name)));
    const auto warned = log.linesWith("'" + key + "'");
    EXPECT_EQ(warned.size(), 1u);
    for (const auto& line : warned) EXPECT_EQ(line.text.find(row.stored.substr(0, 12)), std::string::npos);
    archive->eraseKey(key);
  }
  for (const auto& row : rows) archive->setPersistantKey(std::string("Inquiry{TILDE}") + row.name, row.stored);
  const auto entries = archive->inquiryArchives();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.front()->identity(), "Inquiry~ok");
  EXPECT_EQ(archive->inquiryIdentities().size(), 1u + std::size(rows));
}

}  // namespace
