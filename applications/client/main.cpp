// Entry point of the norvale client. Until the start-up controller exists it
// only tells who it is.
#include <cstdio>

int main()
{
  std::printf("norvale client %s\n", NORVALE_VERSION_STRING);
  return 0;
}
