// The ssh tests of this binary share one sshd, started on first use.
#include "SshdFixture.h"

#include <gtest/gtest.h>

namespace {
[[maybe_unused]] ::testing::Environment* const gSshd =
    ::testing::AddGlobalTestEnvironment(new norvale::testing::SshdEnvironment);
}  // namespace
