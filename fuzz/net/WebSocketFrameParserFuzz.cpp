// Feeds arbitrary server bytes to the frame parser in arbitrary chunk sizes. The first input byte
// picks the chunking; every event is checked against what the parser promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/Utf8Validator.h"
#include "net/WebSocketFrameParser.h"

namespace {

constexpr std::size_t kMaxMessage = 64 * 1024;

void require(bool condition) {
  if (!condition) std::abort();
}

class CheckingSink final : public WebSocketFrameParser::Sink {
 public:
  void onText(std::string text) override {
    require(!stopped_);
    require(text.size() <= kMaxMessage);
    require(Utf8Validator::isValid(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  void onBinary(std::vector<uint8_t> data) override {
    require(!stopped_);
    require(data.size() <= kMaxMessage);
  }
  void onPing(std::vector<uint8_t> payload) override {
    require(!stopped_);
    require(payload.size() <= 125);
  }
  void onClose(uint16_t code) override {
    require(!stopped_);
    require(code >= 1000 && code != 1004 && code != 1005 && code != 1006);
    stopped_ = true;
  }
  void onFailure(uint16_t code, const std::string& description, bool) override {
    require(!stopped_);
    require(code == 1002 || code == 1007 || code == 1009);
    require(!description.empty());
    stopped_ = true;
  }

 private:
  bool stopped_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t chunk = static_cast<std::size_t>(data[0] % 32) + 1;
  bool growing = (data[0] & 0x80) != 0;  // chunks of 1, 2, 3, ... instead of a fixed size
  ++data;
  --size;
  CheckingSink sink;
  WebSocketFrameParser parser(sink, kMaxMessage);
  std::size_t at = 0;
  while (at < size) {
    std::size_t take = std::min(chunk, size - at);
    parser.feed(data + at, take);
    at += take;
    if (growing) ++chunk;
  }
  require(parser.readStack().size() <= 1);
  return 0;
}
