#pragma once
// The ten fields of process options that the run-as options record carries,
// compared with the password expected on the receiving side.
#include "threading/ProcessOptions.h"

#include <gtest/gtest.h>

#include <string>

namespace tirem::testing {

inline void expectCarriedFields(const hx::threading::ProcessOptions& got, const hx::threading::ProcessOptions& sent,
                                const std::string& password)
{
  EXPECT_EQ(got.mConsoleSession, sent.mConsoleSession);
  EXPECT_EQ(got.mExecutable, sent.mExecutable);
  EXPECT_EQ(got.mCommandLine, sent.mCommandLine);
  EXPECT_EQ(got.mDesktop, sent.mDesktop);
  EXPECT_EQ(got.mWorkingDir, sent.mWorkingDir);
  EXPECT_EQ(got.mUser, sent.mUser);
  EXPECT_EQ(got.mDomain, sent.mDomain);
  EXPECT_EQ(got.mPassword, password);
  EXPECT_EQ(got.mElevationType, sent.mElevationType);
  EXPECT_EQ(got.mApplicationFlags, sent.mApplicationFlags);
}

}  // namespace tirem::testing
