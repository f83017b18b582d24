#include "threading/unix/SpawnOptions.h"

#include <utility>

namespace hx::threading::posix {
namespace {
std::string joinWithBlanks(const std::vector<std::string>& words)
{
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) text += ' ';
    text += words[i];
  }
  return text;
}
}  // namespace

std::vector<std::string> splitCommandLine(const std::string& text)
{
  std::vector<std::string> words;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    const char first = text[i];
    if (first == '"' || first == '\'') {
      const std::size_t close = text.find(first, i + 1);
      if (close != std::string::npos) {
        // A quoted word ends at its closing quote, even without a blank after it.
        words.push_back(text.substr(i + 1, close - i - 1));
        i = close + 1;
        continue;
      }
      // Never closed: the rest of the text is one word, quote included.
      words.push_back(text.substr(i));
      break;
    }
    const std::size_t blank = text.find(' ', i);
    const std::size_t end = blank == std::string::npos ? n : blank;
    words.push_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}

SpawnOptions::SpawnOptions(bool inheritEnvironment, std::size_t commandLineBufferSize,
                           std::size_t environmentBufferSize, std::size_t maxEnvironmentEntries,
                           std::size_t maxArguments)
    : mInheritEnvironment(inheritEnvironment),
      mCommandLineBufferSize(commandLineBufferSize),
      mEnvironmentBufferSize(environmentBufferSize),
      mMaxEnvironmentEntries(maxEnvironmentEntries),
      mMaxArguments(maxArguments)
{
}

SpawnOptions::~SpawnOptions() = default;

void SpawnOptions::setCommandLine(const std::vector<std::string>& words)
{
  mCommandLine = joinWithBlanks(words);
  mArguments.clear();
  mHasArgumentVector = false;
}

void SpawnOptions::setArgumentVector(std::vector<std::string> arguments)
{
  mArguments = std::move(arguments);
  mHasArgumentVector = true;
  mCommandLine = joinWithBlanks(mArguments);
}

std::string SpawnOptions::commandLine() const { return mCommandLine; }

std::vector<std::string> SpawnOptions::argumentVector() const
{
  return mHasArgumentVector ? mArguments : splitCommandLine(mCommandLine);
}

void SpawnOptions::setProcessName(const std::string& name) { mProcessName = name; }

std::string SpawnOptions::processName() const
{
  if (!mProcessName.empty()) return mProcessName;
  const auto arguments = argumentVector();
  return arguments.empty() ? std::string() : arguments.front();
}

void SpawnOptions::setWorkingDirectory(const std::string& folder) { mWorkingDirectory = folder; }

void SpawnOptions::setHandles(int stdIn, int stdOut, int stdErr)
{
  mStdIn = stdIn;
  mStdOut = stdOut;
  mStdErr = stdErr;
}

bool SpawnOptions::fitsLimits() const
{
  return mCommandLine.size() < mCommandLineBufferSize && argumentVector().size() <= mMaxArguments;
}

}  // namespace hx::threading::posix
