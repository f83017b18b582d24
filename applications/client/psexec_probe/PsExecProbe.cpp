// psexec_probe: the client's entry point (client::clientMain) over the
// client's real registry of start templates, for the tests and the benchmark
// of the remote-process start mode while the client program itself does not
// run the start-up chain yet. It only calls the entry point; its exit status
// is the entry point's.
#include "startup/EntryPoint.h"

int main(int argc, char* argv[])
{
  return client::clientMain(argc, argv);
}
