// The client end of a remote process, its cases rerun against the program's
// own remote-process start mode in place of the service layer's stand-in (see
// PsInstanceFixture).
// Brings the service program's child-process class (nsvc::test::ChildProcess),
// which "support/ChildProcess.h" does not name in this test program.
#include "support/ServiceProcess.h"
#include "remote_process/PsEndpointTest.cpp"
