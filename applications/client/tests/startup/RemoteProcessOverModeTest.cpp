// The remote-process object's end-to-end cases (driven over the IPC with real
// commands), rerun against the program's own remote-process start mode in
// place of the service layer's stand-in (see PsInstanceFixture).
// Brings the service program's child-process class (nsvc::test::ChildProcess),
// which "support/ChildProcess.h" does not name in this test program.
#include "support/ServiceProcess.h"
#include "remote_process/QProcessRMITest.cpp"
