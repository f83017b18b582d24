#include "threading/CommandLineConstructor.h"

#include <ostream>

namespace hx::threading {

CommandLineConstructor::CommandLineConstructor() = default;

CommandLineConstructor::CommandLineConstructor(const std::string& executable) : mItems{executable} {}

CommandLineConstructor::~CommandLineConstructor() = default;

void CommandLineConstructor::add(const std::string& a1, const std::string& a2, const std::string& a3,
                                 const std::string& a4, const std::string& a5)
{
  mItems.insert(mItems.end(), {a1, a2, a3, a4, a5});
}

char** CommandLineConstructor::commandLine()
{
  auto argv = std::make_unique<char*[]>(mItems.size() + 1);
  for (std::size_t i = 0; i < mItems.size(); ++i) argv[i] = mItems[i].data();
  argv[mItems.size()] = nullptr;
  mArgv = std::move(argv);
  return mArgv.get();
}

void CommandLineConstructor::dump(std::ostream& os) const
{
  for (std::size_t i = 0; i < mItems.size(); ++i) {
    if (i) os << ' ';
    os << mItems[i];
  }
}

std::ostream& operator<<(std::ostream& os, const CommandLineConstructor& line)
{
  line.dump(os);
  return os;
}

}  // namespace hx::threading
