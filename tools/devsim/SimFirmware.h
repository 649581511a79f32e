#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace devsim {

// The firmware side of a simulated device: takes the open, packet and finish commands, checks
// every packet's block order and (in the two-block form) its CRCs, asks for the next block, and
// once the whole image arrived with its checksum right, adopts the image's version.
//
// Image layout (what the service emulator serves): "QVFW", four version parts (0-15 each), the
// image length (32-bit little-endian, header included), the CRC-16/MODBUS of the bytes after the
// 16-byte header (16-bit little-endian), two zero bytes, then the body.
class SimFirmware {
 public:
  using Reply = std::function<void(uint8_t type, const std::vector<uint8_t>& payload)>;
  using Trace = std::function<void(const std::string& line)>;
  // Called with the new version bytes once an image was written and checked.
  using Adopt = std::function<void(uint8_t high, uint8_t low)>;

  static constexpr std::size_t kHeaderBytes = 16;
  static constexpr std::size_t kMaxImageBytes = 65536 * 16;

  SimFirmware(Reply reply, Trace trace, Adopt adopt);

  // Two blocks and their CRCs per packet (the newer models), else one block without a checksum.
  void setTwoBlockForm(bool twoBlocks) { twoBlocks_ = twoBlocks; }
  // Script knobs: stop answering after this many data packets (none: never), answer a failure
  // status to every firmware command.
  void stallAfter(std::optional<int64_t> packets) { stallAfter_ = packets; }
  void failWith(uint8_t status) { failStatus_ = status; }

  void open(const uint8_t* payload, std::size_t length);
  void data(const uint8_t* payload, std::size_t length);
  void complete();

  int64_t packetsTaken() const { return packets_; }
  bool written() const { return written_; }

  // A deterministic image of the layout above (the emulator makes the same bytes).
  static std::vector<uint8_t> makeImage(uint8_t high, uint8_t low, std::size_t length);

 private:
  bool takeBlock(const uint8_t* at, uint16_t expected);
  bool readHeader(const uint8_t* header);
  void finish();
  void fail(uint8_t type, const std::string& why);

  Reply reply_;
  Trace trace_;
  Adopt adopt_;
  bool twoBlocks_ = true;
  std::optional<int64_t> stallAfter_;
  uint8_t failStatus_ = 0;
  bool open_ = false;
  bool written_ = false;
  std::vector<uint8_t> image_;
  std::size_t length_ = 0;
  uint16_t expected_ = 0;
  int64_t packets_ = 0;
};

}  // namespace devsim
