// The process object of a remote process, driven over the instance's IPC
// server with real commands.
#include "remote_process/support/PsInstanceFixture.h"
#include "TextConversion.h"
#include "TestFolders.h"
#include "middleware/common/RpcReceiver.h"
#include "middleware/ipc/IPC_ServerService.h"
#include "presentation/JsonMessage.h"
#include "remote_process/QProcessRMI.h"
// Qt's process header last: its keyword macros would rename emit.
#include "remote_process/Output.h"
#include "remote_process/PsState.h"

#include <boost/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using service::Output;
using service::PsState;
using service::testing::CallRecord;
using service::testing::PsInstanceFixture;

// The Output carried by a result text.
Output outputOf(const std::string& result)
{
  sl::JsonMessage message;
  message.reset(result);
  Output output;
  output.deserialize(message);
  return output;
}

PsState stateOf(const std::string& result)
{
  sl::JsonMessage message;
  message.reset(result);
  PsState state;
  state.deserialize(message);
  return state;
}

// Every text a subscription received, in order.
std::string textsOf(const std::vector<CallRecord::Event>& events)
{
  std::string all;
  for (const CallRecord::Event& event : events)
    if (event.ok) all += hx::toString(outputOf(event.result));
  return all;
}

class QProcessRMITest : public PsInstanceFixture {
protected:
  // Writes a line to the command and waits until the "out" subscription
  // has received `answers` results.
  void writeAndAwait(const SmartPtr<Endpoint>& endpoint, const std::string& line, std::size_t answers)
  {
    call(endpoint, "QProcess::writeChannel", "[\"" + line + "\\n\"]", "write");
    ASSERT_TRUE(waitForEventsOf("out", answers)) << line;
  }
};

TEST_F(QProcessRMITest, OutputComesAtOnceThenEntryByEntryAndALateSubscriberFromItsId)
{
  const std::string url = startInstance("out-1", {"--finish", "IfCmdFinishes"}, {"/bin/cat"});
  ASSERT_FALSE(url.empty());
  const SmartPtr<Endpoint> endpoint = client(url, "out-1");
  subscribe(endpoint, "QProcess::subscribeOutputChannels", "[0,\"a\"]", "out");
  ASSERT_TRUE(waitForEventsOf("out", 1));
  EXPECT_EQ(R"([["1.0",[]]])", eventsOf("out")[0].result);

  for (int i = 0; i < 10; ++i) writeAndAwait(endpoint, "line " + std::to_string(i), static_cast<std::size_t>(i) + 2);
  const std::vector<CallRecord::Event> first = eventsOf("out");
  EXPECT_EQ(R"([["1.0",[[0,["1.0",0,"StdOut","line 0\n"]]]]])", first[1].result);
  for (std::size_t i = 1; i < first.size(); ++i) EXPECT_EQ(1u, outputOf(first[i].result).number_lines());
  ASSERT_TRUE(waitForEventsOf("write", 10));
  for (const CallRecord::Event& event : eventsOf("write")) EXPECT_EQ("[]", event.result);

  subscribe(endpoint, "QProcess::subscribeOutputChannels", "[3,\"b\"]", "late");
  ASSERT_TRUE(waitForEventsOf("late", 1));
  const Output held = outputOf(eventsOf("late")[0].result);
  EXPECT_EQ(3u, held.first());
  EXPECT_EQ(9u, held.current());
  EXPECT_EQ(7u, held.number_lines());

  subscribe(endpoint, "QProcess::subscribeOutputChannels", "[10,\"c\"]", "newest");
  ASSERT_TRUE(waitForEventsOf("newest", 1));
  EXPECT_EQ(R"([["1.0",[]]])", eventsOf("newest")[0].result);
  writeAndAwait(endpoint, "after", 12);
  ASSERT_TRUE(waitForEventsOf("late", 2));
  ASSERT_TRUE(waitForEventsOf("newest", 2));
  EXPECT_EQ(eventsOf("out").back().result, eventsOf("late")[1].result);
  EXPECT_EQ(10u, outputOf(eventsOf("newest")[1].result).first());
}

TEST_F(QProcessRMITest, TheOutputLimitKeepsTheNewestAfterSendingTheNewEntry)
{
  const std::string url = startInstance("limit-1", {"--finish", "IfCmdFinishes", "--limit", "3"}, {"/bin/cat"});
  ASSERT_FALSE(url.empty());
  const SmartPtr<Endpoint> endpoint = client(url, "limit-1");
  subscribe(endpoint, "QProcess::subscribeOutputChannels", "[0,\"a\"]", "out");
  ASSERT_TRUE(waitForEventsOf("out", 1));
  for (int i = 0; i < 4; ++i) writeAndAwait(endpoint, "e" + std::to_string(i), static_cast<std::size_t>(i) + 2);
  EXPECT_EQ(3u, outputOf(eventsOf("out").back().result).first());

  subscribe(endpoint, "QProcess::subscribeOutputChannels", "[0,\"b\"]", "all");
  ASSERT_TRUE(waitForEventsOf("all", 1));
  const Output kept = outputOf(eventsOf("all")[0].result);
  EXPECT_EQ(1u, kept.first());
  EXPECT_EQ(3u, kept.current());
  EXPECT_EQ("e1\ne2\ne3\n", hx::toString(kept));
}

TEST_F(QProcessRMITest, TheStateTravelsAtOnceAndOnEveryChange)
{
  const std::string url = startInstance("state-1", {"--finish", "ByRequest"}, {"/bin/sleep", "30"});
  ASSERT_FALSE(url.empty());
  const SmartPtr<Endpoint> endpoint = client(url, "state-1");
  subscribe(endpoint, "QProcess::subscribeProcessState", "[\"a\"]", "state");
  ASSERT_TRUE(waitForEventsOf("state", 1));
  EXPECT_EQ(R"([["1.0","hx_UnknownOsError","Running","NormalExit",0]])", eventsOf("state")[0].result);

  call(endpoint, "QProcess::kill", "[]", "kill");
  // One message per signal of the end, each read afresh: the last one
  // has all of it.
  // Qt reports the signal number as the exit code of a crash.
  const PsState killed(hx::hx_CouldNotExecuteProcess, QProcess::NotRunning, QProcess::CrashExit, 9);
  ASSERT_TRUE(sl::testing::waitFor([&] {
    const std::vector<CallRecord::Event> events = eventsOf("state");
    return events.back().ok && stateOf(events.back().result) == killed;
  })) << [&] {
    std::string all;
    for (const CallRecord::Event& event : eventsOf("state")) all += event.result + " ";
    return all;
  }();
  EXPECT_GE(eventsOf("state").size(), 3u);
  EXPECT_EQ("[]", eventsOf("kill").at(0).result);
  // The kill was the finish request, and the command has ended.
  EXPECT_EQ("finished", waitFor(*instance, "^(finished)$"));
}

TEST_F(QProcessRMITest, ACommandThatCannotStartNamesTheStartFailure)
{
  const std::string url = startInstance("nostart-1", {"--finish", "ByRequest"}, {"/nonexistent/program"});
  ASSERT_FALSE(url.empty());
  const SmartPtr<Endpoint> endpoint = client(url, "nostart-1");
  subscribe(endpoint, "QProcess::subscribeProcessState", "[\"a\"]", "state");
  ASSERT_TRUE(waitForEventsOf("state", 1));
  const PsState state = stateOf(eventsOf("state")[0].result);
  EXPECT_EQ(hx::hx_CouldNotExecuteProcess, state.mError);
  EXPECT_EQ(QProcess::NotRunning, state.mState);
}

TEST_F(QProcessRMITest, TerminateAsksTheProcessEveryTimeButRequestsTheFinishOnce)
{
  const std::string script = "trap 'echo TERM' TERM; while :; do sleep 0.05; done";
  const std::string url = startInstance("term-1", {"--finish", "ByRequest"}, {"/bin/sh", "-c", script});
  ASSERT_FALSE(url.empty());
  const SmartPtr<Endpoint> endpoint = client(url, "term-1");
  subscribe(endpoint, "QProcess::subscribeOutputChannels", "[0,\"a\"]", "out");
  ASSERT_TRUE(waitForEventsOf("out", 1));
  call(endpoint, "QProcess::terminate", "[]", "terminate");
  ASSERT_TRUE(sl::testing::waitFor([&] { return textsOf(eventsOf("out")) == "TERM\n"; }));
  call(endpoint, "QProcess::terminate", "[]", "terminate");
  ASSERT_TRUE(sl::testing::waitFor([&] { return textsOf(eventsOf("out")) == "TERM\nTERM\n"; }));
  ASSERT_EQ(2u, eventsOf("terminate").size());
  // The instance waits for the command's end after the request.
  EXPECT_EQ(nullptr, instance->text(Peer::Output).find("finished") != std::string::npos ? "finished early" : nullptr);
  call(endpoint, "QProcess::kill", "[]", "kill");
  EXPECT_EQ("finished", waitFor(*instance, "^(finished)$"));
}

TEST_F(QProcessRMITest, TheCodecDecidesHowBytesAreReadAndACharacterSplitAcrossReadsArrivesWhole)
{
  const std::string script = "while read x; do if [ \"$x\" = split ]; then printf '\\303'; sleep 0.3; printf '\\244';"
                             " else printf '\\303\\244'; fi; done";
  const std::string url = startInstance("codec-1", {"--finish", "IfCmdFinishes"}, {"/bin/sh", "-c", script});
  ASSERT_FALSE(url.empty());
  const SmartPtr<Endpoint> endpoint = client(url, "codec-1");
  subscribe(endpoint, "QProcess::subscribeOutputChannels", "[0,\"a\"]", "out");
  ASSERT_TRUE(waitForEventsOf("out", 1));

  writeAndAwait(endpoint, "x", 2);
  EXPECT_EQ("\xc3\x83\xc2\xa4", textsOf(eventsOf("out")));

  call(endpoint, "QProcess::setTextCodec", "[\"UTF-8\"]", "utf8");
  call(endpoint, "QProcess::setTextCodec", "[\"no-such-codec\"]", "unknown");
  ASSERT_TRUE(waitForEventsOf("unknown", 1));
  ASSERT_TRUE(waitForEventsOf("utf8", 1));
  EXPECT_EQ("[]", eventsOf("utf8")[0].result);
  EXPECT_FALSE(eventsOf("unknown")[0].ok);
  EXPECT_EQ(hx::hx_NotSupportedFormat, eventsOf("unknown")[0].error);

  writeAndAwait(endpoint, "x", 3);
  call(endpoint, "QProcess::writeChannel", "[\"split\\n\"]", "write");
  ASSERT_TRUE(sl::testing::waitFor([&] { return textsOf(eventsOf("out")).size() >= 8; }));
  EXPECT_EQ("\xc3\x83\xc2\xa4\xc3\xa4\xc3\xa4", textsOf(eventsOf("out")));
}

// Every byte value, alone and in runs longer than a read's fast steps, on
// both channels: read as Latin-1, each arrives as Qt's conversion of the
// bytes to text and that text to UTF-8 gives it.
TEST_F(QProcessRMITest, EveryByteReadAsLatin1ArrivesAsQtConvertsIt)
{
  std::string bytes;
  for (int c = 0; c < 256; ++c) bytes += std::string(c % 3 == 0 ? 40 : 1, static_cast<char>(c)) + "plain ascii";
  const std::string file = norvale::testing::testFolder() + "/all-bytes";
  {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
  }
  const std::string script = "read x && cat '" + file + "' && cat '" + file + "' >&2 && read y";
  const std::string url = startInstance("latin1-1", {"--finish", "IfCmdFinishes"}, {"/bin/sh", "-c", script});
  ASSERT_FALSE(url.empty());
  const SmartPtr<Endpoint> endpoint = client(url, "latin1-1");
  subscribe(endpoint, "QProcess::subscribeOutputChannels", "[0,\"a\"]", "out");
  ASSERT_TRUE(waitForEventsOf("out", 1));
  call(endpoint, "QProcess::writeChannel", "[\"go\\n\"]", "write");

  const QByteArray once = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())).toUtf8();
  const std::string expected = once.toStdString();
  std::string out;
  std::string err;
  ASSERT_TRUE(sl::testing::waitFor([&] {
    out.clear();
    err.clear();
    for (const CallRecord::Event& event : eventsOf("out")) {
      if (!event.ok) continue;
      for (const auto& entry : outputOf(event.result).mLines)
        (entry.second.mChannel == StdOut ? out : err) += entry.second.mText;
    }
    return out.size() >= expected.size() && err.size() >= expected.size();
  }));
  EXPECT_EQ(expected, out);
  EXPECT_EQ(expected, err);
  call(endpoint, "QProcess::writeChannel", "[\"end\\n\"]", "write");
}

TEST_F(QProcessRMITest, TextToTheProcessIsEncodedWithTheCodec)
{
  const std::string url = startInstance("write-1", {"--finish", "IfCmdFinishes"}, {"/bin/sh", "-c", "head -c 2 | od -An -tx1"});
  ASSERT_FALSE(url.empty());
  const SmartPtr<Endpoint> endpoint = client(url, "write-1");
  subscribe(endpoint, "QProcess::subscribeOutputChannels", "[0,\"a\"]", "out");
  ASSERT_TRUE(waitForEventsOf("out", 1));
  // "ä€": Latin-1 has the first, not the second, which Qt writes as "?".
  call(endpoint, "QProcess::writeChannel", "[\"\xc3\xa4\xe2\x82\xac\"]", "write");
  ASSERT_TRUE(waitForEventsOf("write", 1));
  ASSERT_TRUE(sl::testing::waitFor([&] { return textsOf(eventsOf("out")).find('\n') != std::string::npos; }));
  EXPECT_EQ(" e4 3f\n", textsOf(eventsOf("out")));
}

TEST_F(QProcessRMITest, SubscriptionsEndOnlyByUnsubscribingAndTheNewestOfOneKeyGetsTheAnswers)
{
  const std::string url = startInstance("subs-1", {"--finish", "IfCmdFinishes"}, {"/bin/cat"});
  ASSERT_FALSE(url.empty());
  const SmartPtr<Endpoint> endpoint = client(url, "subs-1");
  subscribe(endpoint, "QProcess::subscribeOutputChannels", "[0,\"k\"]", "older");
  ASSERT_TRUE(waitForEventsOf("older", 1));
  subscribe(endpoint, "QProcess::subscribeOutputChannels", "[0,\"k\"]", "out");
  ASSERT_TRUE(waitForEventsOf("out", 1));
  writeAndAwait(endpoint, "one", 2);
  EXPECT_EQ(1u, eventsOf("older").size());

  subscribe(endpoint, "QProcess::subscribeProcessState", "[\"k\"]", "state");
  ASSERT_TRUE(waitForEventsOf("state", 1));
  call(endpoint, "QProcess::unsubscribeOutputChannels", "[\"k\"]", "unsubscribe");
  call(endpoint, "QProcess::unsubscribeProcessState", "[\"never\"]", "unsubscribe never");
  ASSERT_TRUE(waitForEventsOf("unsubscribe", 1));
  ASSERT_TRUE(waitForEventsOf("unsubscribe never", 1));
  EXPECT_EQ("[]", eventsOf("unsubscribe")[0].result);
  EXPECT_EQ(hx::hx_DoesNotExists, eventsOf("unsubscribe never")[0].error);
  ASSERT_TRUE(waitForEventsOf("out", 3));
  EXPECT_EQ(hx::hx_CanceldSubscription, eventsOf("out")[2].error);
  // The state subscription of the same key lives on.
  call(endpoint, "QProcess::kill", "[]", "kill");
  EXPECT_TRUE(waitForEventsOf("state", 2));
  EXPECT_TRUE(eventsOf("state")[1].ok);
}

TEST_F(QProcessRMITest, UndecodableParamsGetNoAnswerAndAWrongTokenNoConnection)
{
  const std::string url = startInstance("bad-1", {"--finish", "IfCmdFinishes"}, {"/bin/cat"});
  ASSERT_FALSE(url.empty());
  const SmartPtr<Endpoint> endpoint = client(url, "bad-1");
  subscribe(endpoint, "QProcess::subscribeOutputChannels", "[\"zero\",\"k\"]", "bad subscribe");
  subscribe(endpoint, "QProcess::writeChannel", "[5]", "bad write");
  subscribe(endpoint, "QProcess::subscribeOutputChannels", "[0,\"k\"]", "out");
  writeAndAwait(endpoint, "after", 2);
  EXPECT_EQ("after\n", textsOf(eventsOf("out")));
  EXPECT_TRUE(eventsOf("bad subscribe").empty());
  EXPECT_TRUE(eventsOf("bad write").empty());

  for (const std::string& token : {std::string("wrong"), std::string()}) {
    const SmartPtr<Endpoint> stranger = connectEndpoint(url, token);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(on([&] { return stranger->isConnected(); })) << token;
    call(stranger, "QProcess::writeChannel", "[\"stranger\\n\"]", "stranger");
  }
  writeAndAwait(endpoint, "last", 3);
  EXPECT_EQ("after\nlast\n", textsOf(eventsOf("out")));
}

TEST_F(QProcessRMITest, OutputReadWhileTheObjectIsDestroyedIsNotSent)
{
  // Served from this process, so that the test decides when the output is
  // read: the owner thread has no Qt event loop, the reads happen only in
  // waitForReadyRead and in the process's destruction, which kills the
  // command and reads what it left in the pipe.
  const std::string marker = norvale::testing::testFolder() + "/late-written";
  SmartPtr<service::IPC_ServerService> server;
  boost::shared_ptr<QProcess> process;
  std::unique_ptr<service::QProcessRMI> object;
  onOwner([&] {
    server = new service::IPC_ServerService;
    server->onCreationDone();
    server->listen([] { return std::string("rmi-closing"); }, false);
    // Answered on the same connection after anything sent before it.
    server->rcv()->registerHandler("Probe::ping", [](const std::string&, const std::string&,
                                                     const sl::ResultCallback& onResult,
                                                     const sl::ErrorCallback&) { onResult("[]"); });
    process.reset(new QProcess);
    object = std::make_unique<service::QProcessRMI>(server, process, service::PsInfo::create("closing-1"), 10);
    process->start("/bin/sh", {"-c", QString::fromStdString("echo early; read x; echo late; : > '" + marker +
                                                              "'; exec sleep 30")});
    ASSERT_TRUE(process->waitForStarted(5000));
  });
  ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return server->isListening(); }); }));
  const std::string url = on([&] { return server->listenAddr().toString(); });
  const SmartPtr<Endpoint> endpoint = connectEndpoint(url, on([&] { return server->listenToken(); }));
  ASSERT_TRUE(connected(endpoint));
  subscribe(endpoint, "QProcess::subscribeOutputChannels", "[0,\"k\"]", "out");
  ASSERT_TRUE(waitForEventsOf("out", 1));

  onOwner([&] { EXPECT_TRUE(process->waitForReadyRead(5000)); });
  ASSERT_TRUE(waitForEventsOf("out", 2));
  EXPECT_EQ("early\n", textsOf(eventsOf("out")));

  onOwner([&] {
    process->write("\n");
    EXPECT_TRUE(process->waitForBytesWritten(5000));
  });
  // "late" waits in the pipe, unread.
  ASSERT_TRUE(sl::testing::waitFor([&] { return std::filesystem::exists(marker); }));
  onOwner([&] {
    process.reset();
    object.reset();
  });
  call(endpoint, "Probe::ping", "[]", "ping");
  ASSERT_TRUE(waitForEventsOf("ping", 1));
  EXPECT_EQ("early\n", textsOf(eventsOf("out")));
  onOwner([&] {
    server->onShutdownBegin();
    server.reset();
  });
}

}  // namespace
