#include <gtest/gtest.h>

#include "display/display.h"
#include "fixture.h"

namespace docview::testing {
namespace {

TEST(Smoke, FirstScreen) {
  Harness h(numbered_lines(30));
  EXPECT_EQ(h.run({}), Exit::input_closed);
  EXPECT_EQ(h.console.row_trimmed(1), "line 1");
  EXPECT_EQ(h.console.row_trimmed(23), "line 23");
}

}  // namespace
}  // namespace docview::testing
