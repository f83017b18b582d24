// The values of a remote process and their JSON forms, as the two ends of
// the process exchange them.
#include "TextConversion.h"
#include "presentation/ArgCoder.h"
#include "presentation/JsonError.h"
#include "presentation/JsonMessage.h"
#include "remote_process/Output.h"
#include "remote_process/PsState.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using service::Output;
using service::PsState;
using service::SingleOutput;

template <class T>
T decoded(const std::string& text)
{
  sl::JsonMessage message;
  message.reset(text);
  T value;
  value.deserialize(message);
  return value;
}

TEST(RemoteProcessValues, OutputAndStateHaveTheirExactJsonForms)
{
  Output output;
  output.add(StdOut, "hi");
  EXPECT_EQ(R"([["1.0",[[0,["1.0",0,"StdOut","hi"]]]]])", sl::Args(output).asCompactString());
  output.add(ErrOut, "oops\n");
  EXPECT_EQ(R"([["1.0",[[0,["1.0",0,"StdOut","hi"]],[1,["1.0",1,"ErrOut","oops\n"]]]]])",
            sl::Args(output).asCompactString());
  EXPECT_EQ(R"([["1.0",[]]])", sl::Args(Output()).asCompactString());

  const PsState running(hx::hx_UnknownOsError, QProcess::Running, QProcess::NormalExit, 0);
  EXPECT_EQ(R"([["1.0","hx_UnknownOsError","Running","NormalExit",0]])", sl::Args(running).asCompactString());
  const PsState crashed(hx::hx_CouldNotExecuteProcess, QProcess::NotRunning, QProcess::CrashExit, -9);
  EXPECT_EQ(R"([["1.0","hx_CouldNotExecuteProcess","NotRunning","CrashExit",-9]])",
            sl::Args(crashed).asCompactString());
}

TEST(RemoteProcessValues, ValuesComeBackAsWrittenWhateverTheVersionText)
{
  Output output;
  output.add(StdOut, "a");
  output.add(ErrOut, "b\xc3\xa4");
  EXPECT_TRUE(decoded<Output>(sl::Args(output).asCompactString()).equals(output));

  const PsState state(hx::hx_CouldNotWriteFile, QProcess::Starting, QProcess::CrashExit, 3);
  EXPECT_EQ(state, decoded<PsState>(sl::Args(state).asCompactString()));
  EXPECT_EQ(state, decoded<PsState>(R"([["9.9","hx_CouldNotWriteFile","Starting","CrashExit",3]])"));
  EXPECT_EQ(1u, decoded<Output>(R"([["",[[4,["x",4,"DbgOut","t"]]]]])").mLines.count(4));
}

TEST(RemoteProcessValues, IdsFromTwoToThe31TravelAsNegativeNumbersAndComeBackUnsigned)
{
  Output output;
  output.mLines.emplace(2147483648u, SingleOutput(2147483648u, StdOut, "x"));
  output.mLines.emplace(4294967294u, SingleOutput(4294967294u, StdOut, "y"));
  const std::string text = sl::Args(output).asCompactString();
  EXPECT_EQ(R"([["1.0",[[-2147483648,["1.0",-2147483648,"StdOut","x"]],[-2,["1.0",-2,"StdOut","y"]]]]])", text);
  const Output back = decoded<Output>(text);
  EXPECT_TRUE(back.equals(output));
  EXPECT_EQ(4294967294u, back.current());
}

TEST(RemoteProcessValues, ReadingEmptiesTheOutputAndKeepsTheFirstOfTwoEqualIds)
{
  Output output;
  output.add(StdOut, "left over");
  sl::JsonMessage message;
  message.reset(R"([["1.0",[[1,["1.0",1,"StdOut","first"]],[1,["1.0",1,"ErrOut","second"]]]]])");
  output.deserialize(message);
  ASSERT_EQ(1u, output.number_lines());
  EXPECT_EQ("first", output.mLines.at(1).mText);
  EXPECT_EQ(StdOut, output.mLines.at(1).mChannel);
}

TEST(RemoteProcessValues, DamagedValuesThrowInsteadOfGuessing)
{
  for (const char* text : {R"([["1.0",[[0,["1.0",0,"stdout","x"]]]]])", R"([["1.0",[[0,["1.0","0","StdOut","x"]]]]])",
                           R"([["1.0",[[0,["1.0",0,7,"x"]]]]])", R"([["1.0",[[0]]]])", R"([["1.0"]])", R"([])"}) {
    EXPECT_THROW(decoded<Output>(text), sl::JsonError) << text;
  }
  for (const char* text : {R"([["1.0","hx_NoSuchError","Running","NormalExit",0]])",
                           R"([["1.0","hx_UnknownOsError","QProcess::Running","NormalExit",0]])",
                           R"([["1.0","hx_UnknownOsError","Running","normalexit",0]])",
                           R"([["1.0","hx_UnknownOsError","Running","NormalExit","0"]])"}) {
    EXPECT_THROW(decoded<PsState>(text), sl::JsonError) << text;
  }
}

TEST(RemoteProcessValues, EnumerationsPrintAndParseByTheirShortNames)
{
  EXPECT_EQ("StdOut", hx::toString(StdOut));
  EXPECT_EQ("DbgOut", hx::toString(DbgOut));
  EXPECT_EQ("unknown ChannelType id (7)", hx::toString(static_cast<ChannelType>(7)));
  EXPECT_EQ("Running", hx::toString(QProcess::Running));
  EXPECT_EQ("unknown ProcessState id (3)", hx::toString(static_cast<QProcess::ProcessState>(3)));
  EXPECT_EQ("CrashExit", hx::toString(QProcess::CrashExit));

  EXPECT_EQ(StdOut, hx::fromString<ChannelType>("StdOut"));
  EXPECT_EQ(QProcess::Starting, hx::fromString<QProcess::ProcessState>("Starting"));
  EXPECT_EQ(QProcess::CrashExit, hx::fromString<QProcess::ExitStatus>("CrashExit"));

  struct Refused {
    const char* word;
  };
  for (const Refused& refused : {Refused{"QProcess::Running"}, Refused{"running"}, Refused{""}}) {
    std::istringstream in(refused.word);
    QProcess::ProcessState state = QProcess::Starting;
    in >> state;
    EXPECT_TRUE(in.fail()) << refused.word;
    EXPECT_EQ(QProcess::Starting, state) << refused.word;
  }
  std::istringstream in("ErrOut Nope");
  ChannelType channel = Input;
  in >> channel;
  EXPECT_EQ(ErrOut, channel);
  in >> channel;
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(ErrOut, channel);
}

TEST(RemoteProcessValues, QtErrorsTranslateToResultCodesNeverToSuccess)
{
  struct Case {
    int qtError;
    hx::ErrorID expected;
  };
  for (const Case& c : {Case{0, hx::hx_CouldNotExecuteProcess}, Case{1, hx::hx_CouldNotExecuteProcess},
                        Case{2, hx::sl_TimeOut}, Case{3, hx::hx_CouldNotReadFile}, Case{4, hx::hx_CouldNotWriteFile},
                        Case{5, hx::hx_UnknownOsError}, Case{-1, hx::hx_UnknownOsError},
                        Case{42, hx::hx_UnknownOsError}}) {
    EXPECT_EQ(c.expected, service::translate(static_cast<QProcess::ProcessError>(c.qtError))) << c.qtError;
  }
}

TEST(RemoteProcessValues, NumberingStartsAtZeroAndTrimKeepsTheNewest)
{
  Output output;
  EXPECT_EQ(Output::cNoId, output.first());
  EXPECT_EQ(Output::cNoId, output.current());
  EXPECT_EQ(0u, output.add(StdOut, "a"));
  EXPECT_EQ(1u, output.add(ErrOut, "b"));

  Output kept;
  for (unsigned i = 0; i <= 5000; ++i) {
    ASSERT_EQ(i, kept.add(StdOut, std::to_string(i)));
    kept.trim(5000);
  }
  EXPECT_EQ(5000u, kept.number_lines());
  EXPECT_EQ(1u, kept.first());
  EXPECT_EQ(5000u, kept.current());
  EXPECT_EQ(5001u, kept.add(StdOut, "next"));
  kept.trim(0);
  EXPECT_EQ(0u, kept.number_lines());
}

TEST(RemoteProcessValues, PartsHoldTheIdsBetweenTheirBoundsAndPrintBackToBack)
{
  Output output;
  for (const char* text : {"zero ", "one ", "two ", "three ", "four ", "five ", "six"}) output.add(StdOut, text);
  EXPECT_EQ(0u, output.subout(5, 3).number_lines());
  const Output one = output.subout(3, 3);
  ASSERT_EQ(1u, one.number_lines());
  EXPECT_EQ("three ", one.mLines.at(3).mText);
  EXPECT_EQ("five six", hx::toString(output.subout(5, Output::cNoId)));
  EXPECT_EQ("zero one two three four five six", hx::toString(output));

  Output sparse;
  for (unsigned id : {2u, 7u, 9u}) sparse.mLines.emplace(id, SingleOutput(id, StdOut, std::to_string(id)));
  EXPECT_EQ("7", hx::toString(sparse.subout(3, 8)));
  EXPECT_EQ(10u, sparse.add(StdOut, "x"));
}

TEST(RemoteProcessValues, EqualityComparesIdsChannelsAndTexts)
{
  Output a;
  a.add(StdOut, "x");
  Output b;
  b.add(StdOut, "x");
  EXPECT_TRUE(a.equals(b));
  b.mLines.at(0).mChannel = ErrOut;
  EXPECT_FALSE(a.equals(b));
  Output c;
  c.mLines.emplace(1, SingleOutput(1, StdOut, "x"));
  EXPECT_FALSE(a.equals(c));
  a.add(StdOut, "y");
  EXPECT_FALSE(a.equals(c));
}

}  // namespace
