// The values of the configurator's password options are left out of a
// command-line text, with the words told apart as the parser does.
#include "startup/PasswordOptions.h"

#include <gtest/gtest.h>

namespace {

using application::controller::leaveOutPasswordValues;

TEST(PasswordOptions, TheValuesGoAndEverythingElseStays)
{
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"--setAccessPassword pw --x 1 ", "--setAccessPassword --x 1 "},
      {"--setSettingsDialogPassword \"p w\" --x", "--setSettingsDialogPassword --x"},
      // The words of a value whose quotes were lost, up to the next option.
      {"--a 1 --setAccessPassword p w --b", "--a 1 --setAccessPassword --b"},
      {"--setAccessPassword \"a -b\" --c", "--setAccessPassword --c"},
      {"--setAccessPassword,pw;--c", "--setAccessPassword;--c"},
      {"--setAccessPassword =pw --c", "--setAccessPassword --c"},
      {"--setSettingsDialogPassword s1 --setAccessPassword s2", "--setSettingsDialogPassword --setAccessPassword"},
      {"--setAccessPassword", "--setAccessPassword"},
      // Other options and look-alikes keep their values.
      {"--setAccessPasswordX pw --y  2", "--setAccessPasswordX pw --y  2"},
      {"-setAccessPassword pw", "-setAccessPassword pw"},
      {"  free words  ", "  free words  "},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(leaveOutPasswordValues(c.in), c.out) << c.in;
}

}  // namespace
