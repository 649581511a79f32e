// The device page's logic on virtual time: tabs, per-model layout, battery bands, DPI choices,
// the warning switch, the update button and the update hint's text.
#include <gtest/gtest.h>

#include "DeviceTestBed.h"
#include "device/DeviceModels.h"
#include "device/DevicePageModel.h"
#include "device/QvHidDevice.h"

namespace {

// Keeps a copy of the last state the model pushed and counts every showState call, so a test can
// read what is on screen and also tell whether any redraw happened at all.
struct RecordingView final : DevicePageView {
  void showState(const DevicePageState& state) override {
    last = state;
    ++shown;
  }
  DevicePageState last;
  int shown = 0;
};

// Ignores attach and remove events; the fake backend is given a listener when it is started, and
// these tests make their devices directly instead.
struct NoListener : platform::HidBackend::Listener {
  void hidDeviceAttached(const platform::HidDeviceDescription&) override {}
  void hidDeviceRemoved(platform::HidHandle) override {}
};

class DevicePageModelTest : public ::testing::Test {
 protected:
  // Members are built in declaration order (listener, bed, view, model), so the config,
  // notification center, loop and recording view all exist before the model takes them.
  DevicePageModelTest() : model(bed.config, bed.center, bed.loop, view) {
    bed.backend.start(listener);
  }
  // A connected device with a model report (none: no model), DPI and battery.
  std::shared_ptr<QvHidDevice> device(std::optional<uint8_t> modelReport, uint16_t dpi = 1600,
                                      uint8_t battery = 80, uint32_t productId = 0x8100) {
    // Each device gets a fresh handle counting up from 0x100, so devices made in one test never
    // share a handle in the fake backend.
    const platform::HidHandle handle = nextHandle++;
    auto d = std::make_shared<QvHidDevice>(
        platform::HidDeviceDescription{handle, 0x248A, productId, 64, 64}, bed.backend,
        bed.environment(), nullptr);
    // Feeds a vendor report into the backend for this handle as if the device had sent it.
    auto reply = [&](uint8_t type, const std::vector<uint8_t>& payload = {}) {
      bed.backend.input(handle, FakeHidBackend::vendor(type, payload));
    };
    // With no model report the device has no model; the nullopt case in LayoutPerModel expects the
    // noDevice layout for it.
    if (modelReport) reply(*modelReport);
    // 0x68 answers the heartbeat, which marks the device connected.
    reply(0x68);
    reply(0x9C, {0x12, 0x05, static_cast<uint8_t>(dpi >> 8), static_cast<uint8_t>(dpi), battery});
    return d;
  }

  NoListener listener;
  DeviceTestBed bed;
  RecordingView view;
  DevicePageModel model;
  platform::HidHandle nextHandle = 0x100;
};

}  // namespace

// Going by the cases, the first word and its space are dropped: "Quorvel" has no space and stays
// whole, while "Quorvel " leaves nothing after the space.
TEST(DeviceModelsTest, TabTitlesDropTheBrandWord) {
  const std::pair<const char*, const char*> cases[] = {{"Tessaly A5 AI", "A5 AI"},
                                                       {"Quorvel C5 Pro", "C5 Pro"},
                                                       {"Quorvel A/A5", "A/A5"},
                                                       {"Quorvel", "Quorvel"},
                                                       {"Quorvel ", ""}};
  for (const auto& [model, title] : cases) EXPECT_EQ(DeviceModels::withoutBrand(model), title);
}

// Nine A5 devices share eight tabs. Clicking index 8 is ignored and keeps 7 selected. Shrinking
// the list to three makes 7 invalid, so the selection falls back to 0 and tabs past the third go
// blank.
TEST_F(DevicePageModelTest, NineDevicesGetEightTabsAndTheSelectionFallsBackToTheFirst) {
  std::vector<std::shared_ptr<QvHidDevice>> devices;
  for (int i = 0; i < 9; ++i) devices.push_back(device(0xA5));
  model.refreshData(devices);
  for (const std::string& title : view.last.tabTitles) EXPECT_EQ(title, "A5 AI");
  model.deviceClick(7);
  EXPECT_EQ(view.last.selected, 7u);
  model.deviceClick(8);  // no such tab
  EXPECT_EQ(model.selected(), 7u);
  devices.resize(3);
  model.refreshData(devices);
  EXPECT_EQ(model.selected(), 0u);
  EXPECT_EQ(view.last.tabTitles[2], "A5 AI");
  EXPECT_EQ(view.last.tabTitles[3], "");
  // An empty list gives the noDevice layout and blanks even the first tab.
  model.refreshData({});
  EXPECT_EQ(view.last.layout, DevicePageState::Layout::noDevice);
  EXPECT_EQ(view.last.tabTitles[0], "");
}

TEST_F(DevicePageModelTest, LayoutPerModel) {
  struct Case {
    std::optional<uint8_t> report;
    DevicePageState::Layout layout;
    bool statusRows;
    bool offers4000;
    const char* image;
    const char* versionLabel;
  };
  using L = DevicePageState::Layout;
  // Only 0xC1 hides the status rows, and only 0xC3 and 0xC4 lack the 4000 choice. Without a model
  // report there is no image and no version label.
  const Case cases[] = {{0xA5, L::mouse, true, true, "tessaly_a5ai_icon", "鼠标固件版本"},
                        {0xB0, L::mouse, true, true, "mouse_icon", "鼠标固件版本"},
                        {0xC3, L::mouse, true, false, "mouse_icon", "鼠标固件版本"},
                        {0xC4, L::mouse, true, false, "mouse_icon", "鼠标固件版本"},
                        {0xC1, L::keyboard, false, true, "kp1_icon", "键盘固件版本"},
                        {0xC2, L::keyboard, true, true, "kp5p_icon", "键盘固件版本"},
                        {std::nullopt, L::noDevice, true, true, "", ""}};
  for (const Case& c : cases) {
    // Names the failing case by its image, since several cases share one.
    SCOPED_TRACE(c.image);
    // Each case refreshes with one new device, replacing the previous list.
    model.refreshData({device(c.report)});
    EXPECT_EQ(view.last.layout, c.layout);
    EXPECT_EQ(view.last.showsStatusRows, c.statusRows);
    EXPECT_EQ(view.last.offers4000, c.offers4000);
    EXPECT_EQ(view.last.image, c.image);
    EXPECT_EQ(view.last.versionLabel, c.versionLabel);
  }
}

// Product id 0x8266 is the Bluetooth one (DeviceStatusTest sees isBle for it), so the name's
// suffix differs from the default 0x8100 receiver device refreshed next.
TEST_F(DevicePageModelTest, NameBatteryAndVersion) {
  model.refreshData({device(0xA5, 1600, 19, 0x8266)});
  EXPECT_EQ(view.last.name, "Tessaly A5 AI(蓝牙)");
  EXPECT_EQ(view.last.batteryText, "19%");
  EXPECT_EQ(view.last.batteryImage, "battery_5");
  EXPECT_EQ(view.last.version, "1.2.0.5");
  EXPECT_EQ(view.last.updateButton, "检测更新");
  model.refreshData({device(0xA5, 1600, 20)});
  EXPECT_EQ(view.last.name, "Tessaly A5 AI(接收器)");
  // Each band edge is tested on both sides: below 20 gives battery_5, 20–49 gives 4, 50–74 gives
  // 3, 75–99 gives 2, and 100 or more, 120 included, gives battery_1.
  const std::pair<int64_t, const char*> bands[] = {
      {0, "battery_5"},   {19, "battery_5"}, {20, "battery_4"}, {49, "battery_4"},
      {50, "battery_3"},  {74, "battery_3"}, {75, "battery_2"}, {99, "battery_2"},
      {100, "battery_1"}, {120, "battery_1"}};
  for (const auto& [percent, image] : bands) {
    EXPECT_EQ(DevicePageModel::batteryImage(percent), image) << percent;
  }
}

// A reported DPI that the model offers is marked as is. 4000 on a C3 or C4, which have no 4000
// button, marks 2400. 1000, not among the A5's choices, marks 0.
TEST_F(DevicePageModelTest, DpiChoicesPerModel) {
  struct Case {
    uint8_t report;
    uint16_t reported;
    int marked;
  };
  const Case cases[] = {{0xA5, 4000, 4000},
                        {0xC3, 4000, 2400},
                        {0xC4, 4000, 2400},
                        {0xC3, 1200, 1200},
                        {0xA5, 1000, 0}};
  for (const Case& c : cases) {
    model.refreshData({device(c.report, c.reported)});
    EXPECT_EQ(view.last.markedDpi, c.marked) << c.reported;
  }
}

TEST_F(DevicePageModelTest, DpiClickReachesTheDeviceAndTheChangeShows) {
  auto d = device(0xA5, 1600);
  model.refreshData({d});
  // Clears the handshake's writes so only the click's report is counted.
  bed.backend.clearWrites(d->idAdr());
  model.checkClick(800);
  const auto writes = bed.backend.writes(d->idAdr());
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0][5], 0x06);
  // Bytes 7 and 8 carry the DPI high byte first: 800 is 0x03, 0x20.
  EXPECT_EQ((writes[0][7] << 8) | writes[0][8], 800);
  EXPECT_EQ(view.last.markedDpi, 800);
  // The log line appears only after the loop runs, so it is posted, not written during the click.
  bed.loop.runUntilIdle();
  EXPECT_EQ(bed.count(bed.logs, "鼠标dpi设置  800"), 1u);
}

// In a fresh config the switch shows open. Each batteryHintChange flips battery_hint_switch and
// the image, and each flip logs one line once the loop runs.
TEST_F(DevicePageModelTest, WarningSwitchTurnsOffAndOn) {
  model.refreshData({device(0xA5)});
  EXPECT_EQ(view.last.switchImage, "switch_open_icon");
  model.batteryHintChange();
  EXPECT_FALSE(bed.config.isOn("battery_hint_switch"));
  EXPECT_EQ(view.last.switchImage, "switch_close_icon");
  model.batteryHintChange();
  EXPECT_TRUE(bed.config.isOn("battery_hint_switch"));
  EXPECT_EQ(view.last.switchImage, "switch_open_icon");
  bed.loop.runUntilIdle();
  EXPECT_EQ(bed.logs, (std::vector<std::string>{"关闭鼠标低电量提醒", "开启鼠标低电量提醒"}));
}

TEST_F(DevicePageModelTest, ValuesThatChangeUnderThePageShowWithinASecondAndOnlyThen) {
  auto d = device(0xA5, 1600, 80);
  model.initView();
  model.refreshData({d});
  const int shown = view.shown;
  bed.loop.advance(3000);
  // Compares the call count, not the state, so even a redraw with the same content would fail
  // here.
  EXPECT_EQ(view.shown, shown);  // nothing changed, nothing redrawn
  bed.backend.input(d->idAdr(), FakeHidBackend::vendor(0x9C, {0x12, 0x10, 0x06, 0x40, 15}));
  bed.loop.advance(1000);
  EXPECT_EQ(view.last.batteryText, "15%");
  EXPECT_EQ(view.last.version, "1.2.1.0");
  model.cancelView();
}

// initView posts device_num_change at once (seen after runUntilIdle) and again after each
// kRefreshMs. After cancelView the count stays at two.
TEST_F(DevicePageModelTest, RefreshTimerAsksForTheListAtOnceAndEveryFiveMinutes) {
  model.initView();
  bed.loop.runUntilIdle();
  EXPECT_EQ(bed.count(bed.notes, "device_num_change"), 1u);
  bed.loop.advance(DevicePageModel::kRefreshMs);
  EXPECT_EQ(bed.count(bed.notes, "device_num_change"), 2u);
  model.cancelView();
  bed.loop.advance(DevicePageModel::kRefreshMs);
  EXPECT_EQ(bed.count(bed.notes, "device_num_change"), 2u);
}

// Progress for an id one past the device's leaves the button text alone. Only the selected
// device's id replaces it with the percentage.
TEST_F(DevicePageModelTest, ProgressShowsOnlyForTheSelectedDevice) {
  auto d = device(0xA5);
  model.refreshData({d});
  DeviceInfo progress;
  progress.D_ID = d->idAdr() + 1;
  progress.PRO = 48;
  model.refreshUpdatePro(progress);
  EXPECT_EQ(view.last.updateButton, "检测更新");
  progress.D_ID = d->idAdr();
  model.refreshUpdatePro(progress);
  EXPECT_EQ(view.last.updateButton, "更新进度:48％");
}

// Type 1 builds the text from D_Type and both versions and offers an update. Type 0 shows its
// message unchanged and offers none.
TEST(DeviceUpdateHintTextTest, OfferShowsBothVersionsAndOtherRecordsTheirMessage) {
  DeviceInfo offer;
  offer.type = 1;
  offer.D_Type = "Tessaly A5 AI";
  offer.localVersion = "1.2.0.5";
  offer.serviceVersion = "1.2.1.0";
  const DeviceUpdateHintText a = DeviceUpdateHintText::of(offer);
  EXPECT_EQ(a.text, "Tessaly A5 AI\n当前固件版本：1.2.0.5\n最新固件版本：1.2.1.0");
  EXPECT_TRUE(a.offersUpdate);
  DeviceInfo latest;
  latest.type = 0;
  latest.message = "Tessaly A5 AI\n固件已是最新版本；";
  const DeviceUpdateHintText b = DeviceUpdateHintText::of(latest);
  EXPECT_EQ(b.text, latest.message);
  EXPECT_FALSE(b.offersUpdate);
}
