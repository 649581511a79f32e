// Report descriptor parsing from sysfs: any bytes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/linux/HidReportDescriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // At least one byte is allocated so the pointer stays valid for an empty input, while the parser
  // is still handed a size of zero.
  auto copy = std::make_unique<uint8_t[]>(size == 0 ? 1 : size);
  for (std::size_t i = 0; i < size; ++i) copy[i] = data[i];
  const auto sizes = platform::HidReportDescriptor::parse(copy.get(), size);
  return static_cast<int>(sizes.maxInputReportSize & 0);
}
