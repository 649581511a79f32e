// Report sizes from real-looking report descriptors.
#include <gtest/gtest.h>

#include "HidFixtures.h"
#include "platform/linux/HidReportDescriptor.h"

using platform::HidReportDescriptor;

TEST(HidReportDescriptor, SizesOfTypicalInterfaces) {
  struct Case {
    const char* file;
    uint32_t input;
    uint32_t output;
    bool numbered;
  };
  const std::vector<Case> cases = {
      {"mouse_boot.hex", 3, 0, false},
      {"keyboard_boot.hex", 8, 1, false},
      {"vendor_voice.hex", 64, 64, true},
      {"receiver_mouse.hex", 6, 0, true},  // push/pop restored the 3-bit field after X/Y
  };
  for (const auto& c : cases) {
    const auto bytes = loadDescriptor(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    const auto sizes = HidReportDescriptor::parse(bytes.data(), bytes.size());
    EXPECT_EQ(sizes.maxInputReportSize, c.input) << c.file;
    EXPECT_EQ(sizes.maxOutputReportSize, c.output) << c.file;
    EXPECT_EQ(sizes.numbered, c.numbered) << c.file;
    EXPECT_TRUE(sizes.complete) << c.file;
  }
}

TEST(HidReportDescriptor, TruncatedDescriptorKeepsWhatWasWhole) {
  const auto bytes = loadDescriptor("vendor_voice.hex");
  ASSERT_GE(bytes.size(), 30u);
  // Cut inside "26 FF 00" of report 5: nothing declared yet.
  auto sizes = HidReportDescriptor::parse(bytes.data(), 14);
  EXPECT_FALSE(sizes.complete);
  EXPECT_EQ(sizes.maxInputReportSize, 0u);
  // Cut inside the long item: report 5's input and output are whole.
  sizes = HidReportDescriptor::parse(bytes.data(), 30);
  EXPECT_FALSE(sizes.complete);
  EXPECT_EQ(sizes.maxInputReportSize, 64u);
  EXPECT_EQ(sizes.maxOutputReportSize, 64u);
}

TEST(HidReportDescriptor, HostileValuesStayBounded) {
  // Report size and count at their 32-bit maximum, many inputs, unbalanced pops and pushes.
  std::vector<uint8_t> bytes = {0xB4, 0xB4, 0x77, 0xFF, 0xFF, 0xFF,
                                0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF};
  for (int i = 0; i < 100; ++i) bytes.insert(bytes.end(), {0x81, 0x02, 0xA4});
  const auto sizes = HidReportDescriptor::parse(bytes.data(), bytes.size());
  EXPECT_EQ(sizes.maxInputReportSize, (1u << 24) / 8);
  EXPECT_EQ(HidReportDescriptor::parse(nullptr, 0).maxInputReportSize, 0u);
}
