#include "io/Console.h"

namespace hx::io {
namespace {
constexpr int kNotDone = 2;
}

int Console::alloc() { return kNotDone; }

int Console::attach(long) { return kNotDone; }

int Console::detach() { return kNotDone; }

}  // namespace hx::io
