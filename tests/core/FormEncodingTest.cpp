/*
 * Tests FormEncoding: percentEncode escapes every byte except ASCII letters, digits and -._~ as
 * uppercase %XX, one escape per byte. encodeForm joins name=value pairs with & in the given order,
 * and decodeForm reverses that or fails.
 */
#include "core/FormEncoding.h"

#include <gtest/gtest.h>

namespace {

TEST(FormEncodingTest, ReservedBytesAreEscaped) {
  struct Case {
    std::string value;
    std::string encoded;
  } cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a&b=c", "a%26b%3Dc"},
      {"1+1 = 2", "1%2B1%20%3D%202"},
      {"100%", "100%25"},
      {"你好", "%E4%BD%A0%E5%A5%BD"},
      {"😀", "%F0%9F%98%80"},
      {std::string("\x00\x1a\xff", 3), "%00%1A%FF"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormEncoding::percentEncode(c.value), c.encoded) << c.value;
  }
}

TEST(FormEncodingTest, FormKeepsOrderAndEveryValueSurvivesTheRoundTrip) {
  std::string allBytes;
  for (int b = 0; b < 256; ++b) allBytes.push_back(static_cast<char>(b));
  // allBytes holds all 256 byte values, including NUL, to prove every byte survives the round
  // trip.
  const FormEncoding::Fields fields{
      {"q", "Tom & Jerry + 50% = 🐱"}, {"from", "auto"}, {"sign", allBytes}, {"empty", ""}};
  const std::string body = FormEncoding::encodeForm(fields);
  EXPECT_EQ(body.rfind("q=Tom%20%26%20Jerry%20%2B%2050%25%20%3D%20", 0), 0u) << body;
  FormEncoding::Fields decoded;
  ASSERT_TRUE(FormEncoding::decodeForm(body, decoded));
  EXPECT_EQ(decoded, fields);
}

TEST(FormEncodingTest, MalformedBodiesAreRefused) {
  FormEncoding::Fields out;
  // Refused bodies include a truncated escape, non-hex digits, a pair without =, an empty pair
  // between && and a bad escape in a name.
  for (const char* body : {"a=%4", "a=%zz", "a", "a=1&b", "a=1&&b=2", "%=1"}) {
    EXPECT_FALSE(FormEncoding::decodeForm(body, out)) << body;
  }
  // A + decodes to a space and an empty value is kept.
  ASSERT_TRUE(FormEncoding::decodeForm("a=1+2&b=", out));
  EXPECT_EQ(out, (FormEncoding::Fields{{"a", "1 2"}, {"b", ""}}));
}

}  // namespace
