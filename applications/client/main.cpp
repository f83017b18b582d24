// Entry point of the norvale client: the start-up chain of the client's
// library (client::clientMain) does everything, its result is the exit
// status.
#include "startup/EntryPoint.h"

int main(int argc, char* argv[])
{
  return client::clientMain(argc, argv);
}
