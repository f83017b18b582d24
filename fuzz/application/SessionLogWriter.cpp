// The session log writer over chat records of arbitrary postings: any type,
// any number of parameters, any log number and any bytes in texts and
// names must neither crash the writer nor leave a log or index file that is
// not well-formed XML (libxml2 decides, as xmllint would).
//
// Input, read byte by byte: per posting a byte choosing the chat (bit 7)
// and the type (the rest, modulo the types), a byte for the time step, a
// byte for the log number (-2 to 60), a byte for the parameter count (0 to
// 5), then per parameter and for the sender a length byte (modulo 24) and
// that many bytes. Every fourth posting lets the queued notifications run.
#include "support/MainThreadQueue.h"
#include "support/SessionLogWorld.h"
// Qt's "emit" macro comes after the foundation's signals.
#include "support/ScratchFolders.h"

#include <libxml/parser.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace application;

struct Reader {
  const std::uint8_t* at;
  const std::uint8_t* end;
  bool more() const { return at < end; }
  std::uint8_t byte() { return at < end ? *at++ : 0; }
  std::string text()
  {
    std::string out;
    for (int n = byte() % 24; n > 0 && more(); --n) out += static_cast<char>(byte());
    return out;
  }
};

void requireWellFormed(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  if (!in) return;  // nothing written yet
  std::ostringstream text;
  text << in.rdbuf();
  const std::string content = text.str();
  xmlDocPtr doc = xmlReadMemory(content.data(), static_cast<int>(content.size()), "log.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) std::abort();
  xmlFreeDoc(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  static const bool ready = [] {
    // In memory: the writer syncs its files, on a disk for every input.
    testing::useScratchFolders("fuzz_SessionLogWriter", true);
    return true;
  }();
  (void)ready;
  static testing::MainThreadQueue main;
  const std::string logs = testing::scratchFolder("fuzz-sessionlogs");
  {
    testing::SessionLogWorld world(logs);
    world.createWriter();
    Reader in{data, data + size};
    std::int64_t time = 1778137384;
    for (int n = 0; in.more() && n < 200; ++n) {
      const std::uint8_t kind = in.byte();
      time += in.byte() % 4;
      const int id = static_cast<int>(in.byte() % 63) - 2;
      const int count = in.byte() % 6;
      std::vector<std::string> params;
      for (int i = 0; i < count; ++i) params.push_back(in.text());
      const std::string sender = in.text();
      dm::Posting p = testing::posting(static_cast<dm::PostType>((kind & 0x7F) % 5), sender, time, params);
      p.tokens.push_back(p.type == dm::LOG ? std::to_string(id) : "-1");
      p.text = sender;
      (kind & 0x80 ? world.inquiry : world.sessionChat)->add(p);
      if (n % 4 == 3) main.drain();
    }
    main.drain();
    requireWellFormed(world.logFile());
    requireWellFormed(world.indexFile());
  }
  main.drain();
  std::filesystem::remove_all(logs);
  return 0;
}
