// The JSON-RPC message path against Boost.JSON in the same run: writing a
// request and a success reply, and reading a reply back with its result
// written out again as compact text, from "[]" to key/value results of tens
// of KiB. The reference parses the same text with Boost.JSON and serializes
// the result member.
#include "middleware/common/RpcMsg.h"
#include "middleware/common/RpcResponse.h"
#include "presentation/JsonMessage.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include <string>

namespace {

using namespace service::middleware;

// A key/value result of about `entries` pairs: [[["key0","value..."],...]].
std::string result(int entries)
{
  if (entries == 0) return "[]";
  std::string text = "[[";
  for (int i = 0; i < entries; ++i) {
    if (i) text += ",";
    text += "[\"inquiry/" + std::to_string(i) + "/ExplicitState\",\"{\\\"$type\\\":\\\"Inquiry\\\",\\\"$version\\\":" +
            std::to_string(i) + "}\",true," + std::to_string(i * 17) + "]";
  }
  return text + "]]";
}

void setSize(benchmark::State& state, const std::string& text)
{
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_WriteRequest(benchmark::State& state)
{
  const std::string params = result(static_cast<int>(state.range(0)));
  const RpcMsg request(Addr("server/kvs::set"), "local_client_priv_u_session_1_app_client", params, 123456);
  for (auto _ : state) benchmark::DoNotOptimize(request.asCompactJson());
  setSize(state, *request.asCompactJson());
}

void BM_WriteRequest_BoostJson(benchmark::State& state)
{
  const boost::json::value params = boost::json::parse(result(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    boost::json::object request;
    request["method"] = "server/kvs::set";
    request["params"] = params;
    request["id"] = boost::json::array{"local_client_priv_u_session_1_app_client", 123456};
    benchmark::DoNotOptimize(boost::json::serialize(request));
  }
}

void BM_ReadReply(benchmark::State& state)
{
  const std::string text = *RpcSuccessMsg("local_client_priv_u_session_1_app_client", 42,
                                          result(static_cast<int>(state.range(0))))
                                .asCompactJson();
  SmartPtr<sl::JsonMessage> parser(new sl::JsonMessage);
  for (auto _ : state) {
    parser->reset(text);
    RpcSuccessMsg reply;
    reply.fromJson(*parser);
    benchmark::DoNotOptimize(reply.mValue);
  }
  setSize(state, text);
}

void BM_ReadReply_BoostJson(benchmark::State& state)
{
  const std::string text = *RpcSuccessMsg("local_client_priv_u_session_1_app_client", 42,
                                          result(static_cast<int>(state.range(0))))
                                .asCompactJson();
  for (auto _ : state) {
    const boost::json::value value = boost::json::parse(text);
    const auto& object = value.as_object();
    benchmark::DoNotOptimize(boost::json::serialize(object.at("result")));
    benchmark::DoNotOptimize(object.at("id").as_array()[1].as_int64());
  }
  setSize(state, text);
}

void BM_ReadRequest(benchmark::State& state)
{
  const std::string text =
      *RpcMsg(Addr("server/kvs::set"), "c", result(static_cast<int>(state.range(0))), 7).asCompactJson();
  SmartPtr<sl::JsonMessage> parser(new sl::JsonMessage);
  for (auto _ : state) {
    parser->reset(text);
    RpcMsg request;
    request.fromJson(*parser);
    benchmark::DoNotOptimize(request.mParams);
  }
  setSize(state, text);
}

void BM_ReadRequest_BoostJson(benchmark::State& state)
{
  const std::string text =
      *RpcMsg(Addr("server/kvs::set"), "c", result(static_cast<int>(state.range(0))), 7).asCompactJson();
  for (auto _ : state) {
    const boost::json::value value = boost::json::parse(text);
    const auto& object = value.as_object();
    benchmark::DoNotOptimize(object.at("method").as_string().size());
    benchmark::DoNotOptimize(boost::json::serialize(object.at("params")));
  }
  setSize(state, text);
}

// "[]", a few values, and key/value results of about 4, 20 and 60 KiB.
#define SIZES Arg(0)->Arg(4)->Arg(50)->Arg(250)->Arg(750)
BENCHMARK(BM_WriteRequest)->SIZES;
BENCHMARK(BM_WriteRequest_BoostJson)->SIZES;
BENCHMARK(BM_ReadReply)->SIZES;
BENCHMARK(BM_ReadReply_BoostJson)->SIZES;
BENCHMARK(BM_ReadRequest)->SIZES;
BENCHMARK(BM_ReadRequest_BoostJson)->SIZES;

}  // namespace
