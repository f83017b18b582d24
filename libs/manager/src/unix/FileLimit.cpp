#include "unix/FileLimit.h"

#include "unix/SystemCalls.h"

#include <algorithm>
#include <cstdio>

namespace hx {

void FixFileLimit()
{
  platform::SystemCalls& calls = platform::systemCalls();
  rlimit limit{};
  if (calls.getFileLimit(limit) != 0)
    return;
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, kOpenFileSoftLimit);
  if (calls.setFileLimit(limit) != 0) {
    std::fputs("setrlimit failed!!\n", stdout);
    std::fflush(stdout);
  }
}

}  // namespace hx
