#pragma once
// Per-test folders. Before each test the test main makes a fresh folder and
// points NORVALE_ROOT, HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and TMPDIR into
// it; after the test the folder is removed. Tests never write elsewhere.
#include <string>

namespace norvale::testing {

// The folder of the running test (empty outside a test).
const std::string& testFolder();

// Makes the per-test folders and sets the environment; called by the test main.
void enterTestFolder();
// Removes the folder of the test that just ended.
void leaveTestFolder();

// Makes GoogleTest enter a fresh folder before each test and leave it after
// it; called by the test mains after InitGoogleTest.
void giveEachTestItsFolder();

}  // namespace norvale::testing
