// The device page and the two hint windows as widgets, offscreen: what they show and what their
// buttons do.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "DeviceTestBed.h"
#include "QtTestApp.h"
#include "app/ui/DeviceHintWindows.h"
#include "device/QvHidDevice.h"
#include "device/ui/QvDeviceView.h"

using testsupport::click;

namespace {

// Ignores attach and remove events; the view test needs it only to start the backend.
struct NoListener : platform::HidBackend::Listener {
  void hidDeviceAttached(const platform::HidDeviceDescription&) override {}
  void hidDeviceRemoved(platform::HidHandle) override {}
};

// Finds a widget by object name anywhere under root, and fails the test naming it when absent.
template <typename T>
T* child(QWidget* root, const char* name) {
  T* found = root->findChild<T*>(name);
  EXPECT_NE(found, nullptr) << name;
  return found;
}

}  // namespace

// A type 0 record hides the update button and shows its message. A direct mBtnClickAction(true)
// only closes the window. For a type 1 offer, clicking update posts device_update_start once with
// its D_ID and installName, while clicking close posts nothing.
TEST(DeviceHintWindowsTest, OfferStartsTheUpdateAndOtherRecordsOnlyClose) {
  // Makes sure a QApplication exists before any widget is built.
  testsupport::qtApp();
  DeviceTestBed bed;
  std::vector<DeviceInfo> started;
  bed.center.addObserver("device_update_start", [&](const core::Notification& n) {
    if (const auto* info = n.objectAs<DeviceInfo>()) started.push_back(*info);
  });
  DeviceUpdateHintWindow hint(bed.center);
  DeviceInfo latest;
  latest.type = 0;
  latest.message = "Tessaly A5 AI\n固件已是最新版本；";
  hint.show(latest);
  QPushButton* update = child<QPushButton>(hint.window(), "updateHintUpdate");
  EXPECT_FALSE(update->isVisible());
  EXPECT_EQ(child<QLabel>(hint.window(), "updateHintText")->text().toStdString(), latest.message);
  hint.mBtnClickAction(true);  // a stale "立即更新" never starts an update for such a record
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(hint.window()->isVisible());

  DeviceInfo offer;
  offer.type = 1;
  offer.D_ID = 42;
  offer.D_Type = "Tessaly A5 AI";
  offer.localVersion = "1.2.0.5";
  offer.serviceVersion = "1.2.1.0";
  offer.installName = "TessalyA5AI-1.2.1.0.bin";
  hint.show(offer);
  ASSERT_TRUE(update->isVisible());
  click(update);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].D_ID, 42);
  EXPECT_EQ(started[0].installName, offer.installName);
  EXPECT_FALSE(hint.window()->isVisible());
  hint.show(offer);
  click(child<QPushButton>(hint.window(), "updateHintClose"));
  EXPECT_EQ(started.size(), 1u);
  EXPECT_FALSE(hint.window()->isVisible());
}

// The battery hint shows fixed text, and its one button hides the window.
TEST(DeviceHintWindowsTest, BatteryHintShowsAndItsButtonHidesIt) {
  testsupport::qtApp();
  DeviceTestBed bed;
  BatteryHintWindow hint;
  hint.show();
  EXPECT_TRUE(hint.window()->isVisible());
  EXPECT_EQ(child<QLabel>(hint.window(), "batteryHintText")->text(), "设备电量低，请及时充电！");
  click(child<QPushButton>(hint.window(), "batteryHintButton"));
  EXPECT_FALSE(hint.window()->isVisible());
}

// Two devices, an A5 on handle 0x10 and a C3 on 0x11, connected and reporting DPI and battery. The
// page shows nullView until refreshData. Switching to the second tab hides the 4000 button, and a
// DPI click writes only to that device's handle.
TEST(DeviceViewTest, ShowsTheSelectedDeviceAndSendsTheChosenDpi) {
  testsupport::qtApp();
  DeviceTestBed bed;
  NoListener listener;
  bed.backend.start(listener);
  std::vector<std::shared_ptr<QvHidDevice>> devices;
  const std::pair<platform::HidHandle, uint8_t> models[] = {{0x10, 0xA5}, {0x11, 0xC3}};
  for (const auto& [handle, report] : models) {
    devices.push_back(std::make_shared<QvHidDevice>(
        platform::HidDeviceDescription{handle, 0x248A, 0x8100, 64, 64}, bed.backend,
        bed.environment(), nullptr));
    bed.backend.input(handle, FakeHidBackend::vendor(report));
    bed.backend.input(handle, FakeHidBackend::vendor(0x68));
    // 0x0F, 0xA0 is DPI 4000; battery 64 shows as "64%".
    bed.backend.input(handle, FakeHidBackend::vendor(0x9C, {0x12, 0x05, 0x0F, 0xA0, 64}));
  }
  QvDeviceView page(bed.config, bed.center, bed.loop);
  page.resize(616, 448);
  page.initView();
  page.show();
  EXPECT_TRUE(child<QWidget>(&page, "nullView")->isVisible());
  page.refreshData(devices);
  EXPECT_FALSE(child<QWidget>(&page, "nullView")->isVisible());
  EXPECT_EQ(child<QPushButton>(&page, "deviceTab0")->text(), "A5 AI");
  EXPECT_EQ(child<QPushButton>(&page, "deviceTab1")->text(), "C5");
  EXPECT_FALSE(child<QPushButton>(&page, "deviceTab2")->isVisible());
  EXPECT_EQ(child<QLabel>(&page, "deviceName")->text(), "Tessaly A5 AI(接收器)");
  EXPECT_EQ(child<QLabel>(&page, "batteryValue")->text(), "64%");
  EXPECT_EQ(child<QLabel>(&page, "versionValue")->text(), "1.2.0.5");
  EXPECT_TRUE(child<QPushButton>(&page, "dpi4000")->isVisible());

  click(child<QPushButton>(&page, "deviceTab1"));
  EXPECT_EQ(child<QLabel>(&page, "deviceName")->text(), "Quorvel C5(接收器)");
  EXPECT_FALSE(child<QPushButton>(&page, "dpi4000")->isVisible());
  // Clears only handle 0x11, so the count shows the click went to the selected device.
  bed.backend.clearWrites(0x11);
  click(child<QPushButton>(&page, "dpi800"));
  const auto writes = bed.backend.writes(0x11);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0][5], 0x06);
  EXPECT_EQ((writes[0][7] << 8) | writes[0][8], 800);
  // Pairs with initView above, which starts the page's timers.
  page.cancelView();
}
