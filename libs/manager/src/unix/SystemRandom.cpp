#include "unix/SystemRandom.h"

#include "log/FullLog.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>

namespace hx::platform {
namespace {

void kernelRandomBytes(void* buffer, std::size_t size)
{
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      const int error = errno;
      HX_LOG(LogException) << "no random source of the system: " << std::strerror(error);
      std::abort();
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
}

std::atomic<RandomBytesSource> gSource{&kernelRandomBytes};

}  // namespace

void systemRandomBytes(void* buffer, std::size_t size) { gSource.load()(buffer, size); }

RandomBytesSource setRandomBytesSource(RandomBytesSource source)
{
  return gSource.exchange(source ? source : &kernelRandomBytes);
}

}  // namespace hx::platform
