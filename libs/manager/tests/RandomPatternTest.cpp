#include "RandomPattern.h"

#include "razad_rand.h"
#include "unix/SystemRandom.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string uidAlphabet() { return "012345678abcdefghijklmnopqrstuvwxy"; }
std::string numberAlphabet() { return "012345678"; }
std::string specialAlphabet()
{
  std::string alphabet;
  for (int c = 33; c <= 124; ++c)
    alphabet += static_cast<char>(c);
  return alphabet;
}

std::string charactersOf(const std::string& text)
{
  const std::set<char> seen(text.begin(), text.end());
  return std::string(seen.begin(), seen.end());
}

// A random source that hands out a script, then zero bytes.
std::vector<unsigned char> gScript;
std::size_t gScriptPos = 0;
void scriptedBytes(void* buffer, std::size_t size)
{
  auto* out = static_cast<unsigned char*>(buffer);
  for (std::size_t i = 0; i < size; ++i)
    out[i] = gScriptPos < gScript.size() ? gScript[gScriptPos++] : 0;
}

class ScriptedSource {
public:
  explicit ScriptedSource(std::vector<unsigned char> script)
  {
    gScript = std::move(script);
    gScriptPos = 0;
    previous_ = hx::platform::setRandomBytesSource(&scriptedBytes);
  }
  ~ScriptedSource() { hx::platform::setRandomBytesSource(previous_); }

private:
  hx::platform::RandomBytesSource previous_;
};

TEST(RandomPattern, PatternsWithoutPlaceholderComeBackUnchanged)
{
  hx::razad_rand generator(1);
  for (const std::string fixed : {"", "abc", "a-b_c.tmp"}) {
    EXPECT_EQ(std::createUID(fixed), fixed);
    EXPECT_EQ(std::createUID(fixed, generator), fixed);
    EXPECT_EQ(std::createUniqueNumber(fixed), fixed);
    EXPECT_EQ(std::createUniqueNumber(fixed, generator), fixed);
    EXPECT_EQ(std::createUniqueWithSpecialChars(fixed), fixed);
  }
}

TEST(RandomPattern, GeneratorFormsDrawInPositionOrder)
{
  // Seed 1 draws 282475249, 1622650073, 984943658, ...
  hx::razad_rand numbers(1);
  EXPECT_EQ(std::createUniqueNumber("id-~~~", numbers), "id-752");
  hx::razad_rand uid(1);
  EXPECT_EQ(std::createUID("tmp~~~~", uid), "tmpx468");
  hx::razad_rand again(1);
  EXPECT_EQ(std::createUID("tmp~~~~", again), "tmpx468");
}

TEST(RandomPattern, EveryFormKeepsItsAlphabet)
{
  const std::string pattern(6000, '~');
  hx::razad_rand generator(2024);
  const struct {
    const char* name;
    std::string result;
    std::string alphabet;
  } cases[] = {
      {"createUID", std::createUID(pattern), uidAlphabet()},
      {"createUID with generator", std::createUID(pattern, generator), uidAlphabet()},
      {"createUniqueNumber", std::createUniqueNumber(pattern), numberAlphabet()},
      {"createUniqueNumber with generator", std::createUniqueNumber(pattern, generator), numberAlphabet()},
      {"createUniqueWithSpecialChars", std::createUniqueWithSpecialChars(pattern), specialAlphabet()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result.size(), pattern.size()) << c.name;
    // Every character of the alphabet shows up in 6000 draws, nothing else does.
    EXPECT_EQ(charactersOf(c.result), c.alphabet) << c.name;
  }
  EXPECT_EQ(specialAlphabet().find_first_of("}~"), std::string::npos);
}

TEST(RandomPattern, FormsWithoutGeneratorDrawUnbiasedFromTheSystemSource)
{
  // Bytes at or above the largest multiple of the alphabet's size are passed
  // over: 238 for 34 characters, 252 for 9, 184 for 92.
  {
    ScriptedSource source({238, 255, 0, 33, 34, 237});
    EXPECT_EQ(std::createUID("x~~~-~"), "x0y0-y");
  }
  {
    ScriptedSource source({252, 8, 9, 251});
    EXPECT_EQ(std::createUniqueNumber("~~~"), "808");
  }
  {
    ScriptedSource source({184, 0, 91, 183});
    EXPECT_EQ(std::createUniqueWithSpecialChars("<~~~>"), "<!||>");
  }
}

TEST(RandomPattern, SecretsDifferAcrossCallsAndThreads)
{
  constexpr int kThreads = 6;
  constexpr int kPerThread = 500;
  std::mutex lock;
  std::set<std::string> seen;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      std::vector<std::string> mine;
      for (int i = 0; i < kPerThread; ++i)
        mine.push_back(std::createUID("~~~~~~~~~~~~~~~~"));
      const std::lock_guard<std::mutex> guard(lock);
      seen.insert(mine.begin(), mine.end());
    });
  for (auto& thread : threads)
    thread.join();
  // 16 characters of 34 carry 81 bits: a repeat means a broken source.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

}  // namespace
