// The JSON channel's framing scan against Boost.JSON's stream_parser on the
// same bytes: a stream of JSON-RPC requests and replies as the middleware
// sends them (one text per line), fed in chunks of 1, 1460 (one TCP
// segment) and 16384 bytes (one receive of the TCP layer).
#include "transport/Channels/JSON2TransportLayerAdapter.h"

#include <benchmark/benchmark.h>
// Boost.JSON compiled into this benchmark alone.
#include <boost/json/src.hpp>

#include <string>

namespace {

std::string rpcStream()
{
  std::string stream;
  for (int i = 0; i < 400; ++i) {
    const std::string n = std::to_string(i);
    stream += R"({"method":"local_server_priv_u_session_1_app_client/kvs::get","params":["company/)" + n +
              R"(/inquiries",{"$type":"Inquiry","$version":"1.3","$value":{"Description":"printer {offline} \"again\"","InquiryId":)" +
              n + R"(}}],"id":["local_client_priv_u_session_1_app_client",)" + n + "]}\n";
    stream += R"({"result":[true,{"ExplicitState":"open","cAssignedTo":["s1","s2"],"note":"a \\ b ] }"}],"id":["c",)" +
              n + "]}\n";
  }
  return stream;
}

const std::string& stream()
{
  static const std::string bytes = rpcStream();
  return bytes;
}

void FramingScan(benchmark::State& state)
{
  const std::string& bytes = stream();
  const auto chunk = static_cast<std::size_t>(state.range(0));
  std::size_t texts = 0;
  for (auto _ : state) {
    sl::JSON2TransportLayerAdapter::ParseState scan;
    std::string buffer;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
      buffer.append(bytes, at, chunk);
      // As the adapter cuts a read: the bytes of the texts found go at once.
      std::size_t from = 0;
      while (auto text = scan.tryFindMsgFrom(&buffer, &from)) {
        ++texts;
        benchmark::DoNotOptimize(text->data());
      }
      buffer.erase(0, from);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["texts"] = benchmark::Counter(static_cast<double>(texts), benchmark::Counter::kIsRate);
}

void BoostJsonStreamParser(benchmark::State& state)
{
  const std::string& bytes = stream();
  const auto chunk = static_cast<std::size_t>(state.range(0));
  std::size_t texts = 0;
  for (auto _ : state) {
    boost::json::stream_parser parser;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
      boost::json::string_view piece(bytes.data() + at, std::min(chunk, bytes.size() - at));
      while (!piece.empty()) {
        boost::system::error_code error;
        const std::size_t used = parser.write_some(piece.data(), piece.size(), error);
        if (error) state.SkipWithError("parse error");
        piece.remove_prefix(used);
        if (parser.done()) {
          benchmark::DoNotOptimize(parser.release());
          parser.reset();
          ++texts;
        }
      }
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["texts"] = benchmark::Counter(static_cast<double>(texts), benchmark::Counter::kIsRate);
}

BENCHMARK(FramingScan)->Arg(1)->Arg(1460)->Arg(16384);
BENCHMARK(BoostJsonStreamParser)->Arg(1)->Arg(1460)->Arg(16384);

}  // namespace
