// Digests against published vectors, so a signing fault shows here before a service rejects it.
#include <gtest/gtest.h>

#include <string>

#include "core/MD5Util.h"

// The translation request's four parts are joined with no separator, so this digest checks both
// the joining order and that md5 returns lowercase hex.
TEST(MD5Util, Md5MatchesTheTranslationApiPublishedExample) {
  // appid + q + salt + key of the translation API's documented request.
  EXPECT_EQ(MD5Util::md5("2015063000000001apple143566028812345678"),
            "f89f9594663708c1605f3d736d01d2d4");
  // Even empty input yields a full 32-character digest, not an empty string.
  EXPECT_EQ(MD5Util::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MD5Util, HmacSha256MatchesTheDictationServiceSigningExample) {
  const std::string origin =
      "host: iat-api.xfyun.cn\ndate: Wed, 10 Jul 2019 07:35:43 GMT\nGET /v2/iat HTTP/1.1";
  // The expected value is Base64 text, so this checks the HMAC-SHA256 and its encoding together;
  // changing any line of origin, its order or its newline separators changes the result.
  EXPECT_EQ(MD5Util::hmacSha256Base64("secretxxxxxxxx2df7900c09xxxxxxxx", origin),
            "Hp3Ty4ZkSBmL8jKyOLpQiv9Sr5nvmeYEH7WsL/ZO2Jg=");
}

struct HmacVector {
  std::string key, data, sha1Hex, sha256Hex;  // hex digests as the RFCs print them
};

// Turns a Base64 digest back into lowercase hex for comparison with hex vectors; text that will
// not decode returns a marked string that can never equal a digest, so the check fails and shows
// the input.
std::string hexOfBase64(const std::string& text) {
  auto bytes = MD5Util::base64Decode(text);
  if (!bytes) return "not base64: " + text;
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : *bytes) {
    // The high nibble comes first, so byte 0xb6 becomes "b" then "6".
    hex.push_back(digits[b >> 4]);
    hex.push_back(digits[b & 15]);
  }
  return hex;
}

TEST(MD5Util, HmacMatchesRfc2202AndRfc4231) {
  const HmacVector cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
  };
  // Each key and data pair is checked with both the SHA-1 and SHA-256 variants, and the data is
  // printed on failure to name the case.
  for (const auto& c : cases) {
    EXPECT_EQ(hexOfBase64(MD5Util::hmacSha1Base64(c.key, c.data)), c.sha1Hex) << c.data;
    EXPECT_EQ(hexOfBase64(MD5Util::hmacSha256Base64(c.key, c.data)), c.sha256Hex) << c.data;
  }
}

TEST(MD5Util, Base64RoundTripsBytesAndRejectsGarbage) {
  EXPECT_EQ(MD5Util::base64("apple"), "YXBwbGU=");
  EXPECT_EQ(MD5Util::base64(""), "");
  std::vector<uint8_t> bytes(1280);
  // Because 7 and 256 share no factor, i * 7 modulo 256 visits every byte value once in each run
  // of 256, so the 1280 bytes cover all 256 values five times.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  const std::string text = MD5Util::base64(bytes);
  // 1280 bytes are 426 full groups of three plus two left over, so 427 groups of four characters
  // make 1708, with one padding character.
  EXPECT_EQ(text.size(), 1708u);  // one 40 ms microphone buffer
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(MD5Util::base64Decode(text), bytes);
  EXPECT_EQ(MD5Util::base64Decode("YXBwbGU="), (std::vector<uint8_t>{'a', 'p', 'p', 'l', 'e'}));
  // Three characters are not a whole group of four, and "!" is outside the alphabet, so both
  // decodes return no value.
  EXPECT_FALSE(MD5Util::base64Decode("YXB").has_value());
  EXPECT_FALSE(MD5Util::base64Decode("Y!!!").has_value());
}
