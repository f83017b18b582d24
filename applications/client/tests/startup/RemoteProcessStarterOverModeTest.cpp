// The remote-process starter's end-to-end cases, rerun with the program's own
// remote-process start mode as the program it starts (through the process-
// execution service and the client's entry point) and as the instance its
// cases serve, in place of the service layer's stand-in (see
// PsInstanceFixture).
// Brings the service program's child-process class (nsvc::test::ChildProcess),
// which "support/ChildProcess.h" does not name in this test program.
#include "support/ServiceProcess.h"
#define PS_TEST_INSTANCE_EXE PS_INSTANCE_MODE_EXE
#include "remote_process/PsServerServiceTest.cpp"
