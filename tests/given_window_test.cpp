// Window ids as XScreenSaver hands them over.
#include "hosts/x11/given_window.h"

#include <gtest/gtest.h>

#include <string_view>

namespace flackershow {
namespace {

// The prefix and the digits may be in either case. The largest id here, 0xffffffff, is the last
// that fits in 32 bits.
TEST(WindowId, DecimalAndHexadecimalIdsAreRead) {
  struct Case {
    std::string_view text;
    unsigned long id;
  };
  for (const Case& c : {Case{"1", 1}, Case{"4194316", 4194316}, Case{"0x40000c", 0x40000c},
                        Case{"0X40000C", 0x40000c}, Case{"0xffffffff", 0xffffffff}}) {
    unsigned long id = 0;
    EXPECT_TRUE(parse_window_id(c.text, id)) << c.text;
    EXPECT_EQ(id, c.id) << c.text;
  }
}

TEST(WindowId, AnythingElseIsRefused) {
  // 4294967296 is 2 to the 32nd, one past the largest id, in both notations; the last text
  // overflows 64 bits as well.
  for (std::string_view text : {"", "0", "0x", "0x0", "-1", "+5", " 5", "5 ", "12a", "0x1g",
                                "0x100000000", "4294967296", "99999999999999999999999"}) {
    // The 7 must survive, which shows that a refusal leaves the caller's id alone.
    unsigned long id = 7;
    EXPECT_FALSE(parse_window_id(text, id)) << '"' << text << '"';
    EXPECT_EQ(id, 7u) << text;
  }
}

}  // namespace
}  // namespace flackershow
