// startup_recorder: a small program of the start-up tests that stands in for
// the program relaunched under another account. It writes its process id,
// its working folder and its arguments, one per line, to the file that
// STARTUP_RECORDER_OUT names (through a temporary name, so a reader never
// sees half of it), then waits until the file of that name + ".release"
// exists (at most 20 s) and ends with status 0. It links nothing of libs/.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
  const char* out = std::getenv("STARTUP_RECORDER_OUT");
  if (!out || !*out) return 2;
  const std::string target(out);
  {
    std::ofstream file(target + ".part");
    char folder[4096] = {};
    file << ::getpid() << "\n" << (::getcwd(folder, sizeof folder) ? folder : "") << "\n";
    for (int i = 0; i < argc; ++i) file << argv[i] << "\n";
  }
  if (std::rename((target + ".part").c_str(), target.c_str()) != 0) return 3;
  const std::string release = target + ".release";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  struct stat seen {};
  while (::stat(release.c_str(), &seen) != 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return 0;
}
