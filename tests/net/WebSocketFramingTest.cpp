// Frame parsing (fed in chunks of any size) and frame writing, without sockets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RawPeer.h"
#include "net/WebSocketFrameParser.h"
#include "net/WebSocketFrameWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One onFailure report: close code, description and whether it is to be reported.
struct Failure {
  uint16_t code;
  std::string description;
  bool report;
};

// Keeps each callback's arguments in arrival order, per kind, for the tests to compare.
struct RecordingSink final : WebSocketFrameParser::Sink {
  std::vector<std::string> texts;
  std::vector<Bytes> binaries;
  std::vector<Bytes> pings;
  std::vector<uint16_t> closes;
  std::vector<Failure> failures;

  void onText(std::string text) override { texts.push_back(std::move(text)); }
  void onBinary(Bytes data) override { binaries.push_back(std::move(data)); }
  void onPing(Bytes payload) override { pings.push_back(std::move(payload)); }
  void onClose(uint16_t code) override { closes.push_back(code); }
  void onFailure(uint16_t code, const std::string& description, bool report) override {
    failures.push_back({code, description, report});
  }
};

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes frame(uint8_t firstByte, const std::string& payload) {
  return RawPeer::frame(firstByte, RawPeer::bytes(payload));
}

Bytes pattern(std::size_t size) {
  Bytes out(size);
  // Bytes follow i*7+3 truncated to 8 bits (i=40 gives 283, stored as 27), so a shifted or lost
  // byte changes the content.
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i * 7 + 3);
  return out;
}

// Text "Hello world" in three fragments with a ping between them, a 70 000-byte binary message
// (64-bit length) and a 200-byte text (16-bit length).
Bytes mixedStream() {
  // 0x01 opens a non-final text, 0x89 is a ping between fragments, 0x00 continues and 0x80 ends
  // the message.
  return frame(0x01, "Hel") + frame(0x89, "x") + frame(0x00, "lo ") + frame(0x80, "world") +
         RawPeer::frame(0x82, pattern(70000)) + frame(0x81, std::string(200, 'q'));
}

void expectMixedStreamParsed(const RecordingSink& sink) {
  // The streamed description is evaluated only when the assertion fails, so front() is never
  // called on an empty list.
  ASSERT_TRUE(sink.failures.empty()) << sink.failures.front().description;
  ASSERT_EQ(sink.texts.size(), 2u);
  EXPECT_EQ(sink.texts[0], "Hello world");
  EXPECT_EQ(sink.texts[1], std::string(200, 'q'));
  ASSERT_EQ(sink.binaries.size(), 1u);
  EXPECT_EQ(sink.binaries[0], pattern(70000));
  ASSERT_EQ(sink.pings.size(), 1u);
  EXPECT_EQ(sink.pings[0], Bytes{'x'});
}

}  // namespace

TEST(WebSocketFrameParser, SameMessagesWhateverTheChunkSizes) {
  Bytes stream = mixedStream();
  // Chunk 1 splits every header byte apart; 100000 exceeds the stream, so it goes in a single
  // feed.
  for (std::size_t chunk : {1u, 2u, 3u, 5u, 13u, 4096u, 100000u}) {
    SCOPED_TRACE("chunk size " + std::to_string(chunk));
    RecordingSink sink;
    WebSocketFrameParser parser(sink);
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      // The min trims the last chunk to the bytes left.
      parser.feed(stream.data() + at, std::min(chunk, stream.size() - at));
    }
    expectMixedStreamParsed(sink);
    EXPECT_TRUE(parser.readStack().empty());
  }
}

TEST(WebSocketFrameParser, SameMessagesWhereverTheStreamIsCut) {
  // Every cut of the headers region, the 16- and 64-bit lengths included.
  Bytes stream = frame(0x01, "ab") + frame(0x80, "c") + frame(0x81, std::string(300, 'z')) +
                 RawPeer::frame(0x82, pattern(66000));
  // The frames take 4, 3 and 304 bytes, then a 10-byte header at offsets 311 to 320, so cuts below
  // 330 fall inside every header, including both extended lengths.
  for (std::size_t cut = 0; cut < 330; ++cut) {
    RecordingSink sink;
    WebSocketFrameParser parser(sink);
    parser.feed(stream.data(), cut);
    parser.feed(stream.data() + cut, stream.size() - cut);
    ASSERT_EQ(sink.texts, (std::vector<std::string>{"abc", std::string(300, 'z')})) << cut;
    ASSERT_EQ(sink.binaries.size(), 1u) << cut;
    ASSERT_EQ(sink.binaries[0].size(), 66000u) << cut;
  }
}

TEST(WebSocketFrameParser, LastPayloadByteAloneCompletesTheMessage) {
  RecordingSink sink;
  WebSocketFrameParser parser(sink);
  Bytes stream = frame(0x81, "hello");
  // Everything but the last payload byte delivers nothing yet.
  parser.feed(stream.data(), stream.size() - 1);
  EXPECT_TRUE(sink.texts.empty());
  parser.feed(stream.data() + stream.size() - 1, 1);
  EXPECT_EQ(sink.texts, std::vector<std::string>{"hello"});
}

TEST(WebSocketFrameParser, EmptyMessagesAndPongsAreHandled) {
  RecordingSink sink;
  WebSocketFrameParser parser(sink);
  // An empty text, an empty binary, a pong (ignored, even masked), then "ok".
  Bytes stream = frame(0x81, "") + frame(0x82, "") + frame(0x8A, "p") +
                 Bytes{0x8A, 0x82, 1, 2, 3, 4, 'a' ^ 1, 'b' ^ 2} + frame(0x81, "ok");
  // The masked pong (0x82: mask bit plus length 2, then mask 1 2 3 4) passes without failure,
  // unlike a masked text in the fault table.
  parser.feed(stream.data(), stream.size());
  EXPECT_TRUE(sink.failures.empty());
  EXPECT_EQ(sink.texts, (std::vector<std::string>{"", "ok"}));
  EXPECT_EQ(sink.binaries, std::vector<Bytes>{Bytes{}});
  // Pongs never reach onPing.
  EXPECT_TRUE(sink.pings.empty());
}

struct FaultCase {
  const char* name;
  Bytes input;
  uint16_t code;
  std::string description;
  bool report;
};

class WebSocketFrameParserFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(WebSocketFrameParserFaults, ClosesWithCodeDeliversNothingAndStops) {
  const FaultCase& fault = GetParam();
  RecordingSink sink;
  // The second argument sets the 1024-byte message limit used by the HugeLength and
  // FragmentsOverLimit cases.
  WebSocketFrameParser parser(sink, 1024);
  parser.feed(fault.input.data(), fault.input.size());
  ASSERT_EQ(sink.failures.size(), 1u);
  EXPECT_EQ(sink.failures[0].code, fault.code);
  EXPECT_EQ(sink.failures[0].description, fault.description);
  EXPECT_EQ(sink.failures[0].report, fault.report);
  EXPECT_TRUE(parser.isStopped());
  // Nothing after the fault is taken.
  Bytes more = frame(0x81, "later");
  parser.feed(more.data(), more.size());
  EXPECT_TRUE(sink.texts.empty());
  EXPECT_TRUE(sink.binaries.empty());
  EXPECT_EQ(sink.failures.size(), 1u);
}

// Shared by the masked-frame and RSV-bit cases, which expect the same description.
const std::string kMasked = "masked and rsv data is not currently supported";

// Each row gives the input bytes, expected close code, description and report flag; the name
// becomes the test name. RsvBit sets 0x40 in byte 0; HugeLength declares a 64-bit length far over
// 1024; FragmentsOverLimit totals 1000 + 25 = 1025.
INSTANTIATE_TEST_SUITE_P(
    Table, WebSocketFrameParserFaults,
    testing::Values(
        FaultCase{"MaskedText", {0x81, 0x81, 1, 2, 3, 4, 'a'}, 1002, kMasked, true},
        FaultCase{"RsvBit", {0xC1, 0x01, 'a'}, 1002, kMasked, true},
        FaultCase{"Opcode3", {0x83, 0x00}, 1002, "unknown opcode: 0x3", true},
        FaultCase{"OpcodeB", {0x8B, 0x00}, 1002, "unknown opcode: 0xb", true},
        FaultCase{"FragmentedPing", {0x09, 0x00}, 1002, "control frames can't be fragmented", true},
        FaultCase{
            "FragmentedClose", {0x08, 0x00}, 1002, "control frames can't be fragmented", true},
        FaultCase{"ContinuationFirst", frame(0x00, "a"), 1002,
                  "continue frame before a binary or text frame", true},
        FaultCase{"FinalContinuationFirst", frame(0x80, "a"), 1002,
                  "first frame can't be a continue frame", true},
        FaultCase{"NewMessageInsideFragments", frame(0x01, "a") + frame(0x81, "b"), 1002,
                  "second and beyond of fragment message must be a continue frame", true},
        FaultCase{"HugeLength",
                  {0x82, 0x7F, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                  1009,
                  "message too big",
                  true},
        FaultCase{"FragmentsOverLimit",
                  frame(0x02, std::string(1000, 'a')) + frame(0x80, std::string(25, 'b')), 1009,
                  "message too big", true},
        FaultCase{"InvalidUtf8Text", {0x81, 0x02, 0xC3, 0x28}, 1007, "invalid UTF-8 text", false},
        FaultCase{
            "SurrogateInText", {0x81, 0x03, 0xED, 0xA0, 0x80}, 1007, "invalid UTF-8 text", false},
        FaultCase{"LongPing", RawPeer::frame(0x89, Bytes(126, 'p')), 1002,
                  "control frame payload too long", false}),
    [](const testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

TEST(WebSocketFrameParser, MessageOfExactlyTheLimitIsDelivered) {
  RecordingSink sink;
  WebSocketFrameParser parser(sink, 1024);
  // 1000 + 24 = 1024 bytes, exactly the limit, so the limit is inclusive.
  Bytes stream = frame(0x02, std::string(1000, 'a')) + frame(0x80, std::string(24, 'b'));
  parser.feed(stream.data(), stream.size());
  EXPECT_TRUE(sink.failures.empty());
  ASSERT_EQ(sink.binaries.size(), 1u);
  EXPECT_EQ(sink.binaries[0].size(), 1024u);
}

TEST(WebSocketFrameParser, CloseFrameCodeToAnswer) {
  struct Case {
    Bytes payload;
    uint16_t answer;
  };
  std::vector<Case> cases = {
      {{}, 1000},
      {{0x03}, 1002},
      {{0x03, 0xE8}, 1000},
      {{0x03, 0xED}, 1002},  // 1005 must never be sent on the wire
      {{0x03, 0xE7}, 1002},  // 999
      {{0x03, 0xEC}, 1002},  // 1004
      {{0x03, 0xF3}, 1011},
      {{0x03, 0xF4}, 1002},  // 1012
      {{0x0B, 0xB7}, 1002},  // 2999
      {{0x0F, 0xA0, 'b', 'y', 'e'}, 4000},
      {{0x0F, 0xA0, 0xC3, 0x28}, 1002},  // reason not UTF-8
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    WebSocketFrameParser parser(sink);
    // A text frame follows each close; it must never be delivered, since parsing ends at the
    // close.
    Bytes stream = RawPeer::frame(0x88, c.payload) + frame(0x81, "after close");
    parser.feed(stream.data(), stream.size());
    ASSERT_EQ(sink.closes.size(), 1u);
    // Payloads are big-endian: 0x03 0xE8 is 1000, 0x03 0xF3 is 1011, 0x0F 0xA0 is 4000. An empty
    // payload answers 1000 and a single byte answers 1002.
    EXPECT_EQ(sink.closes[0], c.answer) << testing::PrintToString(c.payload);
    EXPECT_TRUE(sink.texts.empty());
    EXPECT_TRUE(sink.failures.empty());
  }
}

TEST(WebSocketFrameWriter, LengthCodesAndMasking) {
  struct Case {
    std::size_t size;
    uint8_t lengthCode;
    std::size_t headerSize;
  };
  const std::array<uint8_t, 4> mask{0x12, 0x34, 0x56, 0x78};
  // Header size is 2, plus 2 or 8 extended length bytes, plus 4 mask bytes: 6 up to 125, 8 up to
  // 65535, 14 above.
  for (Case c : {Case{0, 0, 6}, Case{125, 125, 6}, Case{126, 126, 8}, Case{200, 126, 8},
                 Case{65535, 126, 8}, Case{65536, 127, 14}, Case{70000, 127, 14}}) {
    SCOPED_TRACE(c.size);
    Bytes payload = pattern(c.size);
    Bytes out = WebSocketFrameWriter::encode(WebSocketFrameWriter::opBinary, payload.data(),
                                             payload.size(), mask);
    ASSERT_EQ(out.size(), c.headerSize + c.size);
    EXPECT_EQ(out[0], 0x82);
    // The 0x80 bit shows encode always masks its frames.
    EXPECT_EQ(out[1], 0x80 | c.lengthCode);
    uint64_t length = c.lengthCode;
    if (c.lengthCode >= 126) {
      length = 0;
      // The extended length sits between byte 2 and the mask: bytes 2 to 3 for code 126, bytes 2
      // to 9 for 127.
      for (std::size_t i = 2; i < c.headerSize - 4; ++i) length = (length << 8) | out[i];
    }
    EXPECT_EQ(length, c.size);
    EXPECT_TRUE(std::equal(mask.begin(), mask.end(), out.begin() + (c.headerSize - 4)));
    for (std::size_t i = 0; i < c.size; ++i) {
      ASSERT_EQ(out[c.headerSize + i] ^ mask[i % 4], payload[i]) << i;
    }
  }
  // 1002 encodes as big-endian 0x03 0xEA.
  EXPECT_EQ(WebSocketFrameWriter::closePayload(1002), (Bytes{0x03, 0xEA}));
}
