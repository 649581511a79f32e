// The device's audio path on a controller: the gate, decoding with the shared decoder, chunk sizes
// and counts, Base64 delivery, the level for the voice-level window, and hostile reports.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "DeviceTestBed.h"
#include "SbcVariantEncoder.h"
#include "audio/DeviceFrameAssembler.h"
#include "audio/SbcDecoder.h"
#include "core/MD5Util.h"
#include "core/QvUtils.h"
#include "device/QvHidDevice.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Payload = audiotools::SbcVariantEncoder::ReportPayload;
// The single HID handle shared by the fixture's device, every input call and every check of writes
// and commands.
constexpr platform::HidHandle kHandle = 9;

// Records what reaches the dictation client and the voice-level window.
struct AudioHooks final : VoiceSessionHooks, DictationSink {
  // When false, dictation() returns nullptr, which is how tests model the absence of a dictation
  // client.
  bool client = true;
  std::vector<std::string> chunks;  // Base64, as delivered
  // Levels passed to addVolume, one per delivered chunk, in order.
  std::vector<double> volumes;
  // The order of stopWave and disconnect calls, checked as a sequence by the idle-audio test.
  std::vector<std::string> trace;

  DictationSink* dictation() override { return client ? this : nullptr; }
  void writeData(std::string base64) override { chunks.push_back(std::move(base64)); }
  void addVolume(double level) override { volumes.push_back(level); }
  void dictationDisconnect() override { trace.push_back("disconnect"); }
  void stopWave() override { trace.push_back("stopWave"); }

  // at() throws for a chunk that was never delivered. A chunk that fails to decode becomes empty
  // bytes, so the comparison fails rather than dereferencing an empty optional.
  Bytes chunk(std::size_t i) const {
    auto bytes = MD5Util::base64Decode(chunks.at(i));
    return bytes ? *bytes : Bytes{};
  }
};

// A 700 Hz sine with a slow swell: loud enough that every decoded slot is far from silence.
std::vector<int16_t> speechLike(std::size_t samples) {
  // At 16000 samples per second the 3 Hz envelope swings between 0.2 and 1.0, so the peak
  // amplitude ranges from 1800 to 9000.
  std::vector<int16_t> pcm(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / 16000.0;
    const double envelope = 0.6 + 0.4 * std::sin(2.0 * std::numbers::pi * 3.0 * t);
    pcm[i] = static_cast<int16_t>(9000.0 * envelope * std::sin(2.0 * std::numbers::pi * 700.0 * t));
  }
  return pcm;
}

std::vector<Payload> encodedPayloads(std::size_t reports) {
  // Each report carries 240 samples. That is 480 bytes of 16-bit PCM, so three reports make one
  // 1440-byte chunk.
  const auto pcm = speechLike(reports * 240);
  audiotools::SbcVariantEncoder encoder;
  return encoder.encodeReports(pcm.data(), pcm.size());
}

// Builds a 64-byte report with the id at byte 0 and the payload from byte 2. Byte 1 is 0xAD for id
// 0x05 and zero otherwise.
Bytes encodedReport(const Payload& payload, uint8_t id = 0x1B) {
  Bytes report(64, 0);
  report[0] = id;
  if (id == 0x05) report[1] = 0xAD;
  std::copy(payload.begin(), payload.end(), report.begin() + 2);
  return report;
}

// Fills 56 bytes with a pattern that depends on the index, so bytes from different reports can be
// told apart. The arithmetic wraps modulo 256: index 0 gives 1, 14, 27 and so on, while index 1
// gives 8, 21 and so on.
Bytes pcmPayload(int index) {
  Bytes payload(56);
  for (std::size_t i = 0; i < payload.size(); ++i) {
    payload[i] = static_cast<uint8_t>(index * 7 + static_cast<int>(i) * 13 + 1);
  }
  return payload;
}

Bytes pcmReport(const Bytes& payload) {
  Bytes report(64, 0);
  report[0] = 0x1C;
  std::copy(payload.begin(), payload.end(), report.begin() + 2);
  return report;
}

// What a fresh decoder makes of the payloads (each possibly cut short), in order.
class Reference {
 public:
  // Keeps its own decoder, so successive calls on one Reference carry history the same way the
  // device's decoder does; a newly constructed Reference starts with no history.
  Bytes decode(const uint8_t* payload, std::size_t length) {
    audio::DeviceFrameAssembler::Pcm pcm;
    audio::DeviceFrameAssembler::decodeReport(decoder_, payload, length, pcm);
    return Bytes(pcm.begin(), pcm.end());
  }
  Bytes decode(const Payload& payload) { return decode(payload.data(), payload.size()); }

 private:
  audio::SbcDecoder decoder_;
};

Bytes join(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// True when every byte in [begin, end) is zero; an empty range counts as silent.
bool silent(const Bytes& pcm, std::size_t begin, std::size_t end) {
  return std::all_of(pcm.begin() + static_cast<std::ptrdiff_t>(begin),
                     pcm.begin() + static_cast<std::ptrdiff_t>(end),
                     [](uint8_t b) { return b == 0; });
}

class DeviceAudioTest : public ::testing::Test {
 protected:
  // Starts the backend with a listener that ignores attach and removal, and gives the device the
  // shared decoder. The hooks factory keeps a raw pointer to the hooks it hands over, so tests can
  // inspect hooks that the device owns.
  DeviceAudioTest() {
    bed.backend.start(listener);
    DeviceEnvironment env = bed.environment();
    env.audioDecoder = &decoder;
    env.makeVoiceHooks = [this](QvHidDevice&) {
      auto made = std::make_unique<AudioHooks>();
      hooks = made.get();
      return made;
    };
    // Audio from an earlier device leaves history that the new controller must clear.
    feedDecoderSomething();
    device = std::make_unique<QvHidDevice>(
        platform::HidDeviceDescription{kHandle, 0x248A, 0x8100, 64, 64}, bed.backend, env, nullptr);
    bed.backend.input(kHandle, FakeHidBackend::vendor(0x69));
    bed.loop.runUntilIdle();
  }
  void feedDecoderSomething() {
    for (const auto& p : encodedPayloads(2)) {
      audio::DeviceFrameAssembler::Pcm pcm;
      audio::DeviceFrameAssembler::decodeReport(decoder, p.data(), p.size(), pcm);
    }
  }
  void startTyping() {
    device->asr();
    // Clears writes and trace after asr(), so assertions only see what the audio itself causes.
    bed.backend.clearWrites(kHandle);
    hooks->trace.clear();
  }
  void input(const Bytes& report) { bed.backend.input(kHandle, report); }

  struct NoListener : platform::HidBackend::Listener {
    void hidDeviceAttached(const platform::HidDeviceDescription&) override {}
    void hidDeviceRemoved(platform::HidHandle) override {}
  } listener;
  // Members are destroyed in reverse order, so device, declared last, goes before the decoder and
  // test bed it uses.
  DeviceTestBed bed;
  audio::SbcDecoder decoder;
  AudioHooks* hooks = nullptr;
  std::unique_ptr<QvHidDevice> device;
};

}  // namespace

TEST_F(DeviceAudioTest, EncodedReportsArriveAs1440ByteChunksOfTheDecodedAudio) {
  for (uint8_t id : {uint8_t{0x1B}, uint8_t{0x05}}) {
    SCOPED_TRACE(id);
    // Stopping, resetting the decoder and clearing chunks makes each report id start from the same
    // state.
    device->stop();
    decoder.reset();
    hooks->chunks.clear();
    startTyping();
    const auto payloads = encodedPayloads(10);
    Reference reference;
    std::vector<Bytes> expected;
    for (std::size_t i = 0; i < payloads.size(); ++i) {
      input(encodedReport(payloads[i], id));
      expected.push_back(reference.decode(payloads[i]));
      // Each chunk needs three reports, so after report n the chunk count is n / 3 rounded down:
      // 0, 0, 1, 1, 1, 2 and so on.
      EXPECT_EQ(hooks->chunks.size(), (i + 1) / 3) << "after report " << i + 1;
    }
    ASSERT_EQ(hooks->chunks.size(), 3u);
    for (std::size_t c = 0; c < 3; ++c) {
      const Bytes chunk = hooks->chunk(c);
      EXPECT_EQ(chunk.size(), 1440u);
      EXPECT_EQ(chunk, join({expected[3 * c], expected[3 * c + 1], expected[3 * c + 2]}));
      // A Base64 chunk must arrive as a single line, with no CR or LF.
      EXPECT_EQ(hooks->chunks[c].find_first_of("\r\n"), std::string::npos);
    }
    EXPECT_EQ(device->slot().audioData_0x1b.size(), 480u);  // the tenth report waits
    // Writes were cleared in startTyping, so this checks that audio while typing sends the device
    // no command.
    EXPECT_TRUE(bed.backend.commandTypes(kHandle).empty());
  }
}

// A fresh Reference matches only if creating the device reset the decoder after the constructor
// fed it two payloads.
TEST_F(DeviceAudioTest, TheSharedDecoderIsResetWhenAControllerIsCreated) {
  startTyping();
  const auto payloads = encodedPayloads(3);
  Reference fresh;
  std::vector<Bytes> expected;
  for (const auto& p : payloads) {
    input(encodedReport(p));
    expected.push_back(fresh.decode(p));
  }
  ASSERT_EQ(hooks->chunks.size(), 1u);
  EXPECT_EQ(hooks->chunk(0), join(expected));
}

TEST_F(DeviceAudioTest, PcmReportsArriveAs1120ByteChunksUnchanged) {
  startTyping();
  std::vector<Bytes> payloads;
  // Each PCM report adds 56 bytes and twenty make a 1120-byte chunk, so 41 reports give two chunks
  // and leave the last payload waiting in the buffer.
  for (int i = 0; i < 41; ++i) {
    payloads.push_back(pcmPayload(i));
    input(pcmReport(payloads.back()));
    EXPECT_EQ(hooks->chunks.size(), static_cast<std::size_t>((i + 1) / 20)) << "report " << i + 1;
  }
  ASSERT_EQ(hooks->chunks.size(), 2u);
  EXPECT_EQ(hooks->chunk(0), join(std::vector<Bytes>(payloads.begin(), payloads.begin() + 20)));
  EXPECT_EQ(hooks->chunk(1),
            join(std::vector<Bytes>(payloads.begin() + 20, payloads.begin() + 40)));
  EXPECT_EQ(device->slot().audioData_0x1c, payloads[40]);  // the 21st starts the next chunk
}

TEST_F(DeviceAudioTest, ChunkLevelsReachTheVoiceLevelWindowOnlyInVoiceLevelMode) {
  const auto payloads = encodedPayloads(6);
  for (const char* mode : {"1", "0"}) {
    SCOPED_TRACE(mode);
    // wave_mode is set before startTyping. Six encoded reports make two chunks, and only mode "1"
    // reports each chunk's getVolume level.
    bed.config.setConfig("wave_mode", std::string(mode));
    hooks->chunks.clear();
    hooks->volumes.clear();
    startTyping();
    for (const auto& p : payloads) input(encodedReport(p));
    ASSERT_EQ(hooks->chunks.size(), 2u);
    if (std::string(mode) == "1") {
      ASSERT_EQ(hooks->volumes.size(), 2u);
      for (std::size_t c = 0; c < 2; ++c) {
        const double level = static_cast<double>(QvUtils::getVolume(hooks->chunk(c)));
        EXPECT_EQ(hooks->volumes[c], level);
        EXPECT_GT(level, 60.0);  // a loud tone, not silence
      }
    } else {
      EXPECT_TRUE(hooks->volumes.empty());
    }
    device->stop();
  }
}

// No startTyping here, so the device is idle. Each of the four audio reports causes its own 0x04
// command, one stopWave then one disconnect, and record_id is set to "0".
TEST_F(DeviceAudioTest, AudioWhileIdleStopsTheStreamAndDeliversNothing) {
  bed.backend.clearWrites(kHandle);
  const auto payloads = encodedPayloads(3);
  const int64_t before = device->status()->HEARTBEATTIME;
  // Moving the clock on means that any heartbeat refresh would show up as a changed HEARTBEATTIME.
  bed.loop.advance(500);
  for (const auto& p : payloads) input(encodedReport(p));
  input(pcmReport(pcmPayload(0)));
  EXPECT_EQ(bed.backend.commandTypes(kHandle), (Bytes{0x04, 0x04, 0x04, 0x04}));
  EXPECT_EQ(bed.config.getConfig("record_id"), "0");
  EXPECT_EQ(hooks->trace,
            (std::vector<std::string>{"stopWave", "disconnect", "stopWave", "disconnect",
                                      "stopWave", "disconnect", "stopWave", "disconnect"}));
  EXPECT_TRUE(hooks->chunks.empty());
  EXPECT_TRUE(device->slot().audioData_0x1b.empty());
  EXPECT_TRUE(device->slot().audioData_0x1c.empty());
  EXPECT_EQ(device->status()->HEARTBEATTIME, before);  // idle audio is no sign of life
}

TEST_F(DeviceAudioTest, AudioRefreshesHeartbeatTime) {
  startTyping();
  bed.backend.input(kHandle, FakeHidBackend::vendor(0x68));
  const auto payloads = encodedPayloads(1);
  for (const Bytes& report : {encodedReport(payloads[0]), pcmReport(pcmPayload(0))}) {
    bed.loop.advance(700);  // less than a heartbeat period, so only audio can refresh it
    const int64_t now = bed.loop.nowMs();
    // Without this precondition, the check after input could pass even if audio did not refresh
    // the heartbeat.
    ASSERT_NE(device->status()->HEARTBEATTIME, now);
    input(report);
    EXPECT_EQ(device->status()->HEARTBEATTIME, now);
  }
}

TEST_F(DeviceAudioTest, StopEmptiesBothBuffersSoNothingLeaksIntoTheNextUtterance) {
  const auto payloads = encodedPayloads(5);
  Reference reference;  // the decoder's history carries on across functions, the buffers do not
  std::vector<Bytes> decoded;
  for (const auto& p : payloads) decoded.push_back(reference.decode(p));

  startTyping();
  input(encodedReport(payloads[0]));
  input(encodedReport(payloads[1]));
  // Leaves 960 encoded bytes and 1064 PCM bytes buffered, each one report short of a chunk.
  for (int i = 0; i < 19; ++i) input(pcmReport(pcmPayload(i)));
  device->stop();
  EXPECT_TRUE(device->slot().audioData_0x1b.empty());
  EXPECT_TRUE(device->slot().audioData_0x1c.empty());

  startTyping();
  input(encodedReport(payloads[2]));
  input(pcmReport(pcmPayload(100)));
  EXPECT_TRUE(hooks->chunks.empty());  // 960 + 480 and 1064 + 56 would have filled a chunk
  input(encodedReport(payloads[3]));
  input(encodedReport(payloads[4]));
  ASSERT_EQ(hooks->chunks.size(), 1u);
  EXPECT_EQ(hooks->chunk(0), join({decoded[2], decoded[3], decoded[4]}));

  // pcmPayload(100) was already sent, and nineteen more make the twenty that fill the second
  // chunk.
  std::vector<Bytes> pcm = {pcmPayload(100)};
  for (int i = 101; i < 120; ++i) {
    pcm.push_back(pcmPayload(i));
    input(pcmReport(pcm.back()));
  }
  ASSERT_EQ(hooks->chunks.size(), 2u);
  EXPECT_EQ(hooks->chunk(1), join(pcm));
}

TEST_F(DeviceAudioTest, WithoutADictationClientNothingIsDecodedOrBuffered) {
  startTyping();
  // Reports 0 and 1 go nowhere while the client is absent, so the decoder never sees them and a
  // fresh Reference still matches reports 2 to 4.
  hooks->client = false;
  const auto payloads = encodedPayloads(5);
  input(encodedReport(payloads[0]));
  input(encodedReport(payloads[1]));
  input(pcmReport(pcmPayload(0)));
  EXPECT_TRUE(device->slot().audioData_0x1b.empty());
  EXPECT_TRUE(device->slot().audioData_0x1c.empty());

  hooks->client = true;
  device->sigAudioData(payloads[2].data(), payloads[2].size(), 0);  // types 0 and 3 mean nothing
  device->sigAudioData(payloads[2].data(), payloads[2].size(), 3);
  EXPECT_TRUE(device->slot().audioData_0x1b.empty());
  Reference fresh;  // the decoder saw none of the dropped reports
  std::vector<Bytes> expected;
  for (std::size_t i = 2; i < 5; ++i) {
    input(encodedReport(payloads[i]));
    expected.push_back(fresh.decode(payloads[i]));
  }
  ASSERT_EQ(hooks->chunks.size(), 1u);
  EXPECT_EQ(hooks->chunk(0), join(expected));
}

// Short, long and garbage reports: each still counts for its duration, missing bytes and pieces
// that do not decode are silence, and nothing is read past the report (the fake backend hands
// over exact-size copies, so AddressSanitizer watches).
TEST_F(DeviceAudioTest, HostileEncodedReportsKeepTheirDurationAndSilenceWhatDoesNotDecode) {
  // A fixed seed gives the same garbage bytes on every run; byte 0 is then set so the report is
  // still taken as encoded audio.
  std::mt19937 random(7);
  Bytes garbage(64);
  for (auto& b : garbage) b = static_cast<uint8_t>(random());
  garbage[0] = 0x1B;
  const auto good = encodedPayloads(3);
  // Truncates a good report, or extends it with 0x5A filler, to the given length.
  auto cut = [&](uint8_t id, std::size_t length) {
    Bytes report = encodedReport(good[0], id);
    report.resize(length, 0x5A);
    return report;
  };
  struct Case {
    const char* name;
    Bytes report;
    std::size_t wholePieces;  // slots that decode; the rest must be silent
  };
  // Up to 60 payload bytes decode to three 160-byte slots, one per 20 whole bytes. 30 bytes give 1
  // whole slot, 45 give 2, 39 (0x05 at 41) give 1 and 59 give 2, while bytes past 60 are ignored.
  const std::vector<Case> cases = {
      {"report id only", Bytes{0x1B}, 0},
      {"id and one byte", Bytes{0x1B, 0x00}, 0},
      {"one piece and a half", cut(0x1B, 2 + 30), 1},
      {"two pieces and a bit", cut(0x1B, 2 + 45), 2},
      {"0x05 audio of 41 bytes", cut(0x05, 41), 1},
      {"one byte short", cut(0x1B, 61), 2},
      {"longer than a report", cut(0x1B, 300), 3},
      {"garbage", garbage, 3},
  };
  startTyping();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hooks->chunks.clear();
    // Resetting the shared decoder and using a new Reference for each case gives both the same
    // starting history.
    decoder.reset();
    Reference reference;
    // Only bytes after the 2-byte header count, at most 60; a report of two bytes or fewer gives
    // none.
    const std::size_t available =
        c.report.size() > 2 ? std::min<std::size_t>(60, c.report.size() - 2) : 0;
    const Bytes expected = join({reference.decode(c.report.data() + 2, available),
                                 reference.decode(good[1]), reference.decode(good[2])});
    input(c.report);
    input(encodedReport(good[1]));
    input(encodedReport(good[2]));
    ASSERT_EQ(hooks->chunks.size(), 1u);
    const Bytes chunk = hooks->chunk(0);
    ASSERT_EQ(chunk.size(), 1440u);
    EXPECT_EQ(chunk, expected);
    for (std::size_t slot = 0; slot < 3; ++slot) {
      EXPECT_EQ(silent(chunk, slot * 160, slot * 160 + 160), slot >= c.wholePieces)
          << "slot " << slot;
    }
    // Bytes 480 to 1440 come from the two good reports, so they must hold sound.
    EXPECT_FALSE(silent(chunk, 480, 1440));
  }
  // No hostile report, however malformed, causes a command to the device.
  EXPECT_TRUE(bed.backend.commandTypes(kHandle).empty());
}

TEST_F(DeviceAudioTest, HostilePcmReportsArePaddedWithSilence) {
  startTyping();
  Bytes shortReport = pcmReport(pcmPayload(1));
  shortReport.resize(2 + 30);
  Bytes longReport = pcmReport(pcmPayload(2));
  longReport.resize(300, 0x77);
  // The id-only report gives 56 zero bytes, the short one 30 payload bytes and 26 zeros, and the
  // long one only its first 56 payload bytes. With 17 more reports that makes twenty, and so one
  // chunk.
  input(Bytes{0x1C});
  input(shortReport);
  input(longReport);
  for (int i = 3; i < 20; ++i) input(pcmReport(pcmPayload(i)));
  ASSERT_EQ(hooks->chunks.size(), 1u);
  const Bytes chunk = hooks->chunk(0);
  ASSERT_EQ(chunk.size(), 1120u);
  EXPECT_TRUE(silent(chunk, 0, 56));
  const Bytes first = pcmPayload(1);
  EXPECT_EQ(Bytes(chunk.begin() + 56, chunk.begin() + 86),
            Bytes(first.begin(), first.begin() + 30));
  EXPECT_TRUE(silent(chunk, 86, 112));
  EXPECT_EQ(Bytes(chunk.begin() + 112, chunk.begin() + 168), pcmPayload(2));
}
