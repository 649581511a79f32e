// Firmware update on one device controller, on virtual time: the version query and its answers,
// the download and its checks, the acknowledged packets, progress, the stall guard and the ends.
#include <gtest/gtest.h>

#include <algorithm>

#include "DeviceTestBed.h"
#include "FakeHttpClient.h"
#include "device/FirmwareImage.h"
#include "device/QvHidDevice.h"
#include "platform/NetworkInfo.h"

namespace {

// Every fake input and every recorded write uses this single handle.
constexpr platform::HidHandle kHandle = 0x4321;
// Model report bytes. With 0xB0 the device is named "Quorvel C4 AI(模拟麦)", and it cannot be
// updated.
constexpr uint8_t kTessalyA5AI = 0xA5;
constexpr uint8_t kC4AnalogMic = 0xB0;

// Tests clear up to take the network away in the middle of a test.
struct FakeNetwork final : platform::NetworkInfo {
  bool up = true;
  bool isReachable() const override { return up; }
  std::optional<std::string> macAddress() const override { return std::nullopt; }
};

// Byte i is (i * 7 + 3) mod 256, giving 3, 10, 17 and so on. Because 7 is odd the pattern repeats
// only every 256 bytes, so a misplaced block shows as a byte mismatch.
std::vector<uint8_t> imageOf(std::size_t size) {
  std::vector<uint8_t> image(size);
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  return image;
}

std::string textOf(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// SetUp subscribes four observers that collect toasts, update hints, progress percentages (the PRO
// field) and update messages in arrival order.
class FirmwareUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    toasts_ = bed.center.addObserver("show_toast", [this](const core::Notification& n) {
      if (const auto* text = n.objectAs<std::string>()) toasts.push_back(*text);
    });
    hints_ = bed.center.addObserver("device_update_hint", [this](const core::Notification& n) {
      if (const auto* info = n.objectAs<DeviceInfo>()) hints.push_back(*info);
    });
    progress_ = bed.center.addObserver("device_update_pro", [this](const core::Notification& n) {
      if (const auto* info = n.objectAs<DeviceInfo>()) progress.push_back(info->PRO);
    });
    messages_ =
        bed.center.addObserver("device_update_message", [this](const core::Notification& n) {
          if (const auto* text = n.objectAs<std::string>()) messages.push_back(*text);
        });
  }

  // A connected device that announced its model and version 1.2.0.5.
  std::unique_ptr<QvHidDevice> open(std::optional<uint8_t> model = kTessalyA5AI) {
    // The listener ignores attach and remove events, because each test builds its controller
    // itself.
    bed.backend.start(listener);
    DeviceEnvironment env = bed.environment();
    env.http = &http;
    env.firmwareService = {"http", "firmware.test:8080", {}};
    auto device = std::make_unique<QvHidDevice>(
        platform::HidDeviceDescription{kHandle, 0x248A, 0x8100, 64, 64}, bed.backend, env, nullptr);
    // With no model, the report is skipped and the device never announces a model.
    if (model) reply(*model);
    reply(0x68);
    reply(0x9C, {0x12, 0x05, 0x06, 0x40, 80});
    bed.loop.runUntilIdle();
    // Clears the writes from setup, so firmwareWrites sees only commands sent for the update.
    bed.backend.clearWrites(kHandle);
    return device;
  }
  void reply(uint8_t type, const std::vector<uint8_t>& payload = {}) {
    bed.backend.input(kHandle, FakeHidBackend::vendor(type, payload));
  }
  // Sends an acknowledgement with a status and the next block index, low byte first: ack(500)
  // sends {0, 0xF4, 0x01}, and an index of 0 signals completion.
  void ack(uint16_t next, uint8_t status = 0) {
    reply(0x99, {status, static_cast<uint8_t>(next & 0xFF), static_cast<uint8_t>(next >> 8)});
  }
  // Payloads of the firmware commands (0x08 open, 0x09 data, 0x0B complete) written so far.
  std::vector<std::vector<uint8_t>> firmwareWrites(uint8_t type) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& report : bed.backend.writes(kHandle)) {
      if (report[5] != type) continue;
      EXPECT_EQ(report[2], 0xF1);  // firmware commands use the fixed channel
      out.emplace_back(report.begin() + 7, report.begin() + 7 + report[6]);
    }
    return out;
  }
  // The offer a hint would carry: type 1, the local and service versions and the file the download
  // asks for.
  DeviceInfo offer(QvHidDevice& device, const std::string& installName = "a5ai-1.2.1.0.bin") {
    DeviceInfo info;
    info.type = 1;
    info.D_ID = device.idAdr();
    info.D_Type = "Tessaly A5 AI";
    info.localVersion = "1.2.0.5";
    info.serviceVersion = "1.2.1.0";
    info.installName = installName;
    return info;
  }
  // Starts an update and lets the download answer with the image.
  void startWithImage(QvHidDevice& device, const std::vector<uint8_t>& image) {
    // Exactly one download must be pending. Its answer has status 200 and the image bytes as the
    // body.
    device.startDeviceUpdate(offer(device));
    ASSERT_EQ(http.exchanges.size(), 1u);
    http.answer(0, 200, textOf(image));
    bed.loop.runUntilIdle();
  }
  // Holding the left voice key starts voice typing (claims the recording slot), then ends it.
  bool voiceKeyWorks(const QvHidDevice& device) {
    // 0x30 presses the left key and 0x39 releases it. The slot is checked while the key is still
    // held.
    reply(0x9F, {0x30});
    bed.loop.advance(700);
    const bool claimed = bed.config.getConfig("record_id") == std::to_string(device.idAdr());
    reply(0x9F, {0x39});
    bed.loop.advance(700);
    return claimed;
  }
  // A progress of -1 and both configuration keys empty mean that no update holds the device.
  void expectIdleAfter(const QvHidDevice& device) {
    EXPECT_EQ(device.updateProgress(), -1);
    EXPECT_EQ(bed.config.text("update_device_id"), "");
    EXPECT_EQ(bed.config.text("device_install_name"), "");
  }

  struct NoListener : platform::HidBackend::Listener {
    void hidDeviceAttached(const platform::HidDeviceDescription&) override {}
    void hidDeviceRemoved(platform::HidHandle) override {}
  } listener;
  DeviceTestBed bed;
  FakeNetwork network;
  core::ScopedCoreServices withNetwork{{&bed.loop.clock(), &bed.loop, &bed.center, &network}};
  testsupport::FakeHttpClient http;
  std::vector<std::string> toasts;
  std::vector<DeviceInfo> hints;
  std::vector<int64_t> progress;
  std::vector<std::string> messages;

 private:
  core::NotificationCenter::Token toasts_, hints_, progress_, messages_;
};

}  // namespace

// 0x4B37 is the standard CRC-16/MODBUS check value for "123456789".
TEST(FirmwareImageTest, Crc16ModbusCheckValue) {
  const std::string check = "123456789";
  EXPECT_EQ(FirmwareImage::crc16(reinterpret_cast<const uint8_t*>(check.data()), check.size()),
            0x4B37);
}

TEST(FirmwareImageTest, PacketFormPerModel) {
  using FirmwareImage::Form;
  // Models that are not listed, and a missing model, fall back to form B.
  const std::vector<std::pair<std::optional<std::string>, Form>> cases = {
      {"Tessaly A5 AI", Form::A}, {"Quorvel C4 Pro", Form::A}, {"Quorvel C5 Pro", Form::A},
      {"Quorvel A5", Form::A},    {"Quorvel A5 Pro", Form::A}, {"Quorvel KP5 Pro", Form::A},
      {"Quorvel C4 AI", Form::B}, {"Quorvel C5", Form::B},     {"Quorvel KP1", Form::B},
      {"Quorvel A5 AI", Form::B}, {std::nullopt, Form::B}};
  for (const auto& [model, form] : cases) {
    EXPECT_EQ(FirmwareImage::formFor(model), form) << model.value_or("(none)");
  }
}

// Form A opens with the first 32 bytes and form B with the first 16. A 32-byte image already gets
// 32 zeros in form A, and a 10-byte image gets 16 zeros in form B.
TEST(FirmwareImageTest, OpenPayloadIsTheHeadOrZerosForAShortImage) {
  using FirmwareImage::Form;
  const auto image = imageOf(40);
  EXPECT_EQ(FirmwareImage::openPayload(Form::A, image),
            std::vector<uint8_t>(image.begin(), image.begin() + 32));
  EXPECT_EQ(FirmwareImage::openPayload(Form::B, image),
            std::vector<uint8_t>(image.begin(), image.begin() + 16));
  EXPECT_EQ(FirmwareImage::openPayload(Form::A, imageOf(32)), std::vector<uint8_t>(32, 0));
  EXPECT_EQ(FirmwareImage::openPayload(Form::B, imageOf(10)), std::vector<uint8_t>(16, 0));
}

// The upper bound is 65536 blocks of 16 bytes, which is 1,048,576 bytes, the most a 16-bit block
// index can address. An empty image is rejected.
TEST(FirmwareImageTest, PlausibleSizeIsWhatA16BitBlockIndexAddresses) {
  EXPECT_FALSE(FirmwareImage::plausibleSize(0));
  EXPECT_TRUE(FirmwareImage::plausibleSize(1));
  EXPECT_TRUE(FirmwareImage::plausibleSize(65536 * 16));
  EXPECT_FALSE(FirmwareImage::plausibleSize(65536 * 16 + 1));
}

TEST(FirmwareVersionTest, NewerOnlyWithFourNumericPartsAndAHigherFirstDifference) {
  struct Case {
    const char* service;
    const char* local;
    bool newer;
  };
  // Parts are compared as numbers, so 10 beats 9. An empty local version, a non-numeric or empty
  // part, or anything other than four parts never counts as newer.
  const Case cases[] = {{"1.2.1.0", "1.2.0.5", true},  {"1.2.0.5", "1.2.0.5", false},
                        {"1.2.0.4", "1.2.0.5", false}, {"1.3", "1.2.0.5", false},
                        {"2.0.0.0", "1.9.9.9", true},  {"1.2.0.10", "1.2.0.9", true},
                        {"1.2.x.0", "1.2.0.5", false}, {"1.2.1.0", "", false},
                        {"1.2..0", "1.2.0.5", false},  {"1.2.1.0.1", "1.2.0.5", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(FirmwareUpdate::checkMouseVersion(c.service, c.local), c.newer)
        << c.service << " vs " << c.local;
  }
}

// A 100-byte image fills blocks 0 to 6, and block 6 holds only 4 bytes. Form A pairs two blocks
// per 40-byte packet: each half is a 2-byte index, 16 data bytes and a CRC over those 18 bytes.
TEST_F(FirmwareUpdateTest, HundredByteImageInAFormFollowsTheDevicesBlockOrder) {
  auto device = open();
  const auto image = imageOf(100);
  startWithImage(*device, image);
  EXPECT_EQ(messages, (std::vector<std::string>{"2"}));
  EXPECT_EQ(bed.config.text("update_device_id"), std::to_string(device->idAdr()));
  EXPECT_EQ(bed.config.text("device_install_name"), "a5ai-1.2.1.0.bin");
  const auto opens = firmwareWrites(0x08);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0], std::vector<uint8_t>(image.begin(), image.begin() + 32));

  // The open reply with status 0 sends the packet for block 0. Each acknowledgement names the
  // first block of the next packet, so the device sets the order.
  reply(0x98, {0});
  for (uint16_t next : {2, 4, 6}) ack(next);
  const auto packets = firmwareWrites(0x09);
  ASSERT_EQ(packets.size(), 4u);
  const uint16_t firstBlocks[] = {0, 2, 4, 6};
  for (std::size_t p = 0; p < 4; ++p) {
    const auto& packet = packets[p];
    ASSERT_EQ(packet.size(), 40u);
    const uint16_t n = firstBlocks[p];
    EXPECT_EQ(packet[0] | packet[1] << 8, n);
    for (std::size_t i = 0; i < 16; ++i) {
      const std::size_t at = n * 16u + i;
      EXPECT_EQ(packet[2 + i], at < image.size() ? image[at] : 0xFF) << "block " << n << " " << i;
    }
    EXPECT_EQ(packet[18] | packet[19] << 8, FirmwareImage::crc16(packet.data(), 18));
    // The last packet has only block 6: its missing bytes and the whole second half are 0xFF.
    if (n == 6) {
      EXPECT_EQ(std::vector<uint8_t>(packet.begin() + 20, packet.end()),
                std::vector<uint8_t>(20, 0xFF));
      continue;
    }
    EXPECT_EQ(packet[20] | packet[21] << 8, n + 1);
    EXPECT_TRUE(std::equal(packet.begin() + 22, packet.begin() + 38, image.begin() + (n + 1) * 16));
    EXPECT_EQ(packet[38] | packet[39] << 8, FirmwareImage::crc16(packet.data() + 20, 18));
  }
  // 16, 48 and 80 equal (n + 1) * 1600 / 100 for first blocks n = 0, 2 and 4.
  EXPECT_EQ(progress, (std::vector<int64_t>{16, 48, 80, 96}));
  EXPECT_TRUE(firmwareWrites(0x0B).empty());

  // Next block 0 completes the update: a 0x0B command, the message "0" and an idle state.
  ack(0);
  EXPECT_EQ(messages, (std::vector<std::string>{"2", "0"}));
  EXPECT_EQ(firmwareWrites(0x0B).size(), 1u);
  expectIdleAfter(*device);
  bed.loop.advance(10'000);  // the guard was cancelled
  EXPECT_EQ(messages.size(), 2u);
}

// A 40-byte image is 2.5 blocks, so form B sends three 18-byte packets, each an index and one
// block with no CRC. The missing bytes are padded with 0x00, not 0xFF.
TEST_F(FirmwareUpdateTest, BFormSendsOneZeroPaddedBlockPerPacket) {
  auto device = open(kC4AnalogMic);
  const auto image = imageOf(40);
  startWithImage(*device, image);
  EXPECT_EQ(firmwareWrites(0x08).at(0), std::vector<uint8_t>(image.begin(), image.begin() + 16));
  reply(0x98, {0});
  ack(1);
  ack(2);
  const auto packets = firmwareWrites(0x09);
  ASSERT_EQ(packets.size(), 3u);
  for (uint16_t n = 0; n < 3; ++n) {
    ASSERT_EQ(packets[n].size(), 18u);
    EXPECT_EQ(packets[n][0] | packets[n][1] << 8, n);
    for (std::size_t i = 0; i < 16; ++i) {
      const std::size_t at = n * 16u + i;
      EXPECT_EQ(packets[n][2 + i], at < image.size() ? image[at] : 0x00);
    }
  }
  // (n + 1) * 1600 / 40, the last one held at 100.
  EXPECT_EQ(progress, (std::vector<int64_t>{40, 80, 100}));
  ack(0);
  EXPECT_EQ(messages.back(), "0");
}

// deviceType is the model name with its spaces removed. Both timeouts are 10 s.
TEST_F(FirmwareUpdateTest, VersionQueryAsksTheServiceWithItsParameters) {
  auto device = open();
  device->getNETDeviceVersion();
  ASSERT_EQ(http.exchanges.size(), 1u);
  const platform::HttpRequest& request = http.exchanges[0].request;
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.url,
            "http://firmware.test:8080/dfs/hardware/judge/latest/version?type=mouse&system=linux&"
            "userPhone=00000000000&deviceType=TessalyA5AI");
  EXPECT_EQ(request.headers,
            (std::vector<std::pair<std::string, std::string>>{{"Accept", "application/json"}}));
  EXPECT_EQ(request.connectTimeoutMs, 10'000);
  EXPECT_EQ(request.idleTimeoutMs, 10'000);
}

TEST_F(FirmwareUpdateTest, VersionAnswersBecomeHintsOrToasts) {
  struct Case {
    const char* name;
    long status;
    std::string body;
    int64_t hintType;   // -1: no hint
    const char* toast;  // nullptr: no toast
  };
  auto answer = [](const char* code, const char* version) {
    return std::string(R"({"code":")") + code + R"(","data":{"versionNum":")" + version +
           R"(","bin":{"installName":"a5ai.bin"}}})";
  };
  // With code "0000", a newer four-part version gives hint type 1 with the version and install
  // name. Code "0000" without a newer version, and code "2222", give hint type 0. Any other code,
  // a body that is not a JSON object, or a non-200 status gives a toast and no hint.
  const Case cases[] = {
      {"newer", 200, answer("0000", "1.2.1.0"), 1, nullptr},
      {"same", 200, answer("0000", "1.2.0.5"), 0, nullptr},
      {"older", 200, answer("0000", "1.2.0.4"), 0, nullptr},
      {"two parts", 200, answer("0000", "1.3"), 0, nullptr},
      {"no data", 200, R"({"code":"0000","data":null})", 0, nullptr},
      {"nothing to offer", 200, R"({"code":"2222"})", 0, nullptr},
      {"unknown code", 200, answer("5000", "1.2.1.0"), -1,
       "Tessaly A5 AI检测设备固件更新错误：未知的服务应答 5000"},
      {"no code", 200, R"({"data":{}})", -1,
       "Tessaly A5 AI检测设备固件更新错误：未知的服务应答 (无)"},
      {"not json", 200, "<html>busy</html>", -1, "Tessaly A5 AI检测设备固件更新错误"},
      {"json fragment", 200, "\"0000\"", -1, "Tessaly A5 AI检测设备固件更新错误"},
      {"server error", 500, "{}", -1, "Tessaly A5 AI检测设备固件更新错误：HTTP 500"},
  };
  auto device = open();
  // All cases share one device and answer the newest exchange.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hints.clear();
    toasts.clear();
    device->getNETDeviceVersion();
    http.answer(http.exchanges.size() - 1, c.status, c.body);
    bed.loop.runUntilIdle();
    if (c.hintType < 0) {
      EXPECT_TRUE(hints.empty());
    } else {
      ASSERT_EQ(hints.size(), 1u);
      EXPECT_EQ(hints[0].type, c.hintType);
      EXPECT_EQ(hints[0].D_ID, device->idAdr());
      EXPECT_EQ(hints[0].localVersion, "1.2.0.5");
      if (c.hintType == 1) {
        EXPECT_EQ(hints[0].serviceVersion, "1.2.1.0");
        EXPECT_EQ(hints[0].installName, "a5ai.bin");
        EXPECT_EQ(hints[0].message, "Tessaly A5 AI 发现新的固件版本：1.2.1.0");
      } else {
        EXPECT_EQ(hints[0].message, "Tessaly A5 AI\n固件已是最新版本；");
      }
    }
    EXPECT_EQ(toasts, c.toast ? std::vector<std::string>{c.toast} : std::vector<std::string>{});
  }
}

TEST_F(FirmwareUpdateTest, VersionQueryWithoutNetworkOrWithABrokenConnectionTellsTheUser) {
  auto device = open();
  // With the network down, no request is made and a toast is shown. A connect failure gives a
  // toast named by httpErrorName.
  network.up = false;
  device->getNETDeviceVersion();
  EXPECT_TRUE(http.exchanges.empty());
  network.up = true;
  device->getNETDeviceVersion();
  http.fail(0, platform::HttpError::Connect);
  bed.loop.runUntilIdle();
  EXPECT_EQ(toasts, (std::vector<std::string>{
                        "Tessaly A5 AI检测设备固件更新错误：当前网络不可用，请检查...",
                        std::string("Tessaly A5 AI检测设备固件更新错误：") +
                            platform::httpErrorName(platform::HttpError::Connect)}));
}

TEST_F(FirmwareUpdateTest, OtherModelsAreToldTheyCannotBeUpdated) {
  struct Case {
    std::optional<uint8_t> report;
    const char* toast;
  };
  // These models get a toast and no request. A device with no model gets neither.
  const Case cases[] = {{0xB0, "Quorvel C4 AI(模拟麦)当前设备暂不支持固件更新"},
                        {0xB5, "Quorvel C4 AI(数字麦)当前设备暂不支持固件更新"},
                        {0xC3, "Quorvel C5当前设备暂不支持固件更新"},
                        {std::nullopt, nullptr}};
  for (const Case& c : cases) {
    toasts.clear();
    auto device = open(c.report);
    device->getNETDeviceVersion();
    bed.loop.runUntilIdle();
    EXPECT_TRUE(http.exchanges.empty());
    EXPECT_EQ(toasts, c.toast ? std::vector<std::string>{c.toast} : std::vector<std::string>{});
    // Each controller is destroyed before the next one is opened on the same kHandle.
    device.reset();
    bed.loop.runUntilIdle();
  }
}

TEST_F(FirmwareUpdateTest, DownloadAsksForThePercentEncodedNameWithTheImageCap) {
  auto device = open();
  device->startDeviceUpdate(offer(*device, "a5 ai&v=2/../x.bin"));
  ASSERT_EQ(http.exchanges.size(), 1u);
  // Spaces, "&", "=" and "/" are percent-encoded, so the name stays a single query value. "." is
  // left as it is.
  EXPECT_EQ(http.exchanges[0].request.url,
            "http://firmware.test:8080/dfs/hardware/install/download?fileName="
            "a5%20ai%26v%3D2%2F..%2Fx.bin");
  EXPECT_EQ(http.exchanges[0].request.maxResponseBytes, FirmwareImage::kMaxImageBytes);
}

TEST_F(FirmwareUpdateTest, FailedDownloadsEndTheUpdateAndFreeTheVoiceKeys) {
  struct Case {
    const char* name;
    std::optional<platform::HttpError> error;
    long status;
    std::size_t size;
    const char* reason;
  };
  // The status is checked before the body, so a 302 with 100 bytes still fails. An empty 200 body
  // fails the size check.
  const Case cases[] = {
      {"not found", std::nullopt, 404, 9, "HTTP 404"},
      {"redirected page", std::nullopt, 302, 100, "HTTP 302"},
      {"empty", std::nullopt, 200, 0, "固件数据长度不合理 (0)"},
      {"too large", platform::HttpError::TooLarge, 0, 0, "固件数据超过设备可寻址的大小"},
      {"broken", platform::HttpError::Transport, 0, 0, "transport"},
  };
  auto device = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toasts.clear();
    http.exchanges.clear();
    device->startDeviceUpdate(offer(*device));
    ASSERT_EQ(http.exchanges.size(), 1u);
    if (c.error) {
      platform::HttpResponse response;
      response.error = *c.error;
      // Only the transport case sets error text, and that text becomes the reason in the toast.
      response.errorText = c.error == platform::HttpError::Transport ? "transport" : "";
      http.answer(0, response);
    } else {
      http.answer(0, c.status, std::string(c.size, 'x'));
    }
    bed.loop.runUntilIdle();
    EXPECT_EQ(toasts, (std::vector<std::string>{std::string("Tessaly A5 AI下载固件更新数据错误：") +
                                                c.reason}));
    expectIdleAfter(*device);
    EXPECT_TRUE(firmwareWrites(0x08).empty());
  }
  // After all five failures, the update no longer holds the recording slot.
  EXPECT_TRUE(voiceKeyWorks(*device));
}

TEST_F(FirmwareUpdateTest, DownloadWithoutNetworkIsAnErrorNotALockedDevice) {
  auto device = open();
  network.up = false;
  device->startDeviceUpdate(offer(*device));
  bed.loop.runUntilIdle();
  EXPECT_TRUE(http.exchanges.empty());
  EXPECT_EQ(
      toasts,
      (std::vector<std::string>{"Tessaly A5 AI下载固件更新数据错误：当前网络不可用，请检查..."}));
  expectIdleAfter(*device);
  EXPECT_TRUE(voiceKeyWorks(*device));
}

TEST_F(FirmwareUpdateTest, StartIsRefusedWhileAVoiceFunctionOrAnotherUpdateRuns) {
  auto device = open();
  // Any record_id other than "0" refuses the start. A non-empty update_device_id refuses it too
  // and is left unchanged.
  bed.config.setConfig("record_id", "77");
  device->startDeviceUpdate(offer(*device));
  bed.config.setConfig("record_id", "0");
  bed.config.setText("update_device_id", "12");
  device->startDeviceUpdate(offer(*device));
  bed.loop.runUntilIdle();
  EXPECT_TRUE(http.exchanges.empty());
  EXPECT_EQ(toasts,
            (std::vector<std::string>{"正在使用语音功能，请关闭语音后开启HID设备固件更新",
                                      "有设备正在进行固件版本更新，请稍后进行设备固件版本更新"}));
  EXPECT_EQ(device->updateProgress(), -1);
  EXPECT_EQ(bed.config.text("update_device_id"), "12");
}

TEST_F(FirmwareUpdateTest, MissingRepliesEndTheUpdateWithinTheGuard) {
  struct Case {
    const char* name;
    std::function<void()> afterBlock0;
  };
  // Each case follows the first data packet: silence, a failing acknowledgement, an index past the
  // last block, or a sleep report.
  const Case cases[] = {
      {"no reply", [] {}},
      {"failure status", [this] { ack(1, 3); }},
      {"block past the image", [this] { ack(500); }},
      {"device sleeps", [this] { reply(0xB4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    http.exchanges.clear();
    auto device = open();
    startWithImage(*device, imageOf(100));
    reply(0x98, {0});
    ASSERT_EQ(firmwareWrites(0x09).size(), 1u);
    c.afterBlock0();
    // The guard fires exactly 2000 ms after the packet, not at 1999 ms. The sleep case has already
    // failed by then, so "1" appears early.
    bed.loop.advance(1999);
    const bool slept = std::string(c.name) == "device sleeps";
    EXPECT_EQ(messages.size(), slept ? 2u : 1u);
    bed.loop.advance(1);
    EXPECT_EQ(messages, (std::vector<std::string>{"2", "1"}));
    // A failure sends the 0x0B command once and no more data packets.
    EXPECT_EQ(firmwareWrites(0x09).size(), 1u);
    EXPECT_EQ(firmwareWrites(0x0B).size(), 1u);
    expectIdleAfter(*device);
    // After the failure, a late acknowledgement sends nothing.
    ack(1);  // a late reply changes nothing
    EXPECT_EQ(firmwareWrites(0x09).size(), 1u);
    if (!slept) {  // a sleeping device is not connected
      EXPECT_TRUE(voiceKeyWorks(*device));
    }
    device.reset();
    bed.loop.runUntilIdle();
  }
}

TEST_F(FirmwareUpdateTest, OpenReplyWithAFailureStatusLeavesItToTheGuard) {
  auto device = open();
  startWithImage(*device, imageOf(64));
  // A failing open reply sends no data. The update then waits for the guard at 2 s.
  reply(0x98, {1});
  EXPECT_TRUE(firmwareWrites(0x09).empty());
  bed.loop.advance(2000);
  EXPECT_EQ(messages.back(), "1");
  expectIdleAfter(*device);
}

TEST_F(FirmwareUpdateTest, SilentDeviceFailsTheUpdate) {
  auto device = open();
  startWithImage(*device, imageOf(64));
  reply(0x98, {0});
  // Acknowledge every packet but stop answering heartbeats: silence ends the update too.
  bed.loop.advance(1500);
  // Acknowledgements every 1.5 s keep the 2 s guard from firing. The heartbeats that go unanswered
  // still end the update by 4.5 s.
  ack(2);
  bed.loop.advance(1500);
  ack(3);
  bed.loop.advance(1500);
  EXPECT_EQ(messages.back(), "1");
  expectIdleAfter(*device);
}

TEST_F(FirmwareUpdateTest, AnswersAfterTheControllerWentAreDropped) {
  auto device = open();
  device->startDeviceUpdate(offer(*device));
  // Destroying the controller while the download is pending ends the update at once. The
  // download's later answer sends no open command.
  device->destory();
  EXPECT_EQ(messages, (std::vector<std::string>{"2", "1"}));
  device.reset();
  http.answer(0, 200, textOf(imageOf(100)));
  bed.loop.runUntilIdle();
  EXPECT_TRUE(firmwareWrites(0x08).empty());
  EXPECT_EQ(bed.config.text("update_device_id"), "");
}

TEST_F(FirmwareUpdateTest, ControllerDroppedMidUpdateFreesTheVoiceKeys) {
  auto device = open();
  startWithImage(*device, imageOf(100));
  reply(0x98, {0});
  // Dropping the controller in the middle of the update clears update_device_id, which frees the
  // voice keys.
  device.reset();
  bed.loop.advance(5000);
  EXPECT_EQ(bed.config.text("update_device_id"), "");
}
