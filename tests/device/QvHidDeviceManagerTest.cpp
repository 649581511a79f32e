// Discovery, the one-open-per-tick rule, removal and the queries, on virtual time.
#include <gtest/gtest.h>

#include "DeviceTestBed.h"
#include "device/QvHidDeviceManager.h"

namespace {

// bed is declared before manager, so the backend and environment exist when manager is built from
// them.
class ManagerTest : public ::testing::Test {
 protected:
  ManagerTest() : manager(bed.backend, bed.environment()) {}
  // Feeds the vendor report these tests use first, then, if model isn't 0, a second report
  // carrying the model byte. A model of 0 leaves the device connected with no model.
  void connect(platform::HidHandle handle, uint8_t model) {
    bed.backend.input(handle, FakeHidBackend::vendor(0x68));
    if (model) bed.backend.input(handle, FakeHidBackend::vendor(model));
  }
  // Lists the idAdr of each controller in the manager's order, which is the order in which they
  // were opened.
  std::vector<int64_t> registry() const {
    std::vector<int64_t> ids;
    for (const auto& d : manager.devices()) ids.push_back(d->idAdr());
    return ids;
  }

  DeviceTestBed bed;
  QvHidDeviceManager manager;
};

using Ids = std::vector<int64_t>;

}  // namespace

TEST_F(ManagerTest, DevicesAreOpenedTwoSecondsApartInArrivalOrder) {
  ASSERT_TRUE(manager.init());
  bed.loop.runUntilIdle();  // the connect timer's first tick finds nothing
  bed.backend.attach(30);
  bed.backend.attach(10);
  EXPECT_TRUE(registry().empty());
  // Both handles wait from the start. The tick at 2000 opens only 30, the first to arrive, and the
  // tick at 4000 opens 10.
  bed.loop.advance(2000);
  EXPECT_EQ(registry(), (Ids{30}));
  EXPECT_EQ(bed.backend.opened.count(10), 0u);
  bed.loop.advance(1999);
  EXPECT_EQ(registry(), (Ids{30}));
  bed.loop.advance(1);
  EXPECT_EQ(registry(), (Ids{30, 10}));
  EXPECT_EQ(bed.count(bed.logs, "检测到HID鼠标设备"), 2u);
}

// An idle program is not woken every 2 s: the timer runs only while devices wait, on the same
// 2 s grid from init.
TEST_F(ManagerTest, TheConnectTimerRunsOnlyWhileDevicesWait) {
  ASSERT_TRUE(manager.init());
  bed.loop.advance(2000);  // the first tick found nothing; the tick it had armed is spent
  EXPECT_EQ(bed.loop.pendingCount(), 0u) << "nothing waits, nothing ticks";
  // The attach happens at 10700. Ticks stay on the 2000 ms grid from init, so the next one is at
  // 12000, 1300 ms later rather than 2000 ms after the attach.
  bed.loop.advance(8700);
  bed.backend.attach(30);
  bed.loop.advance(1299);  // the grid's next tick is at 12000
  EXPECT_TRUE(registry().empty());
  bed.loop.advance(1);
  EXPECT_EQ(registry(), (Ids{30}));

  bed.backend.attach(40);
  // A device that leaves before its tick is dropped from the wait and never registered.
  bed.backend.remove(40);  // gone before its tick
  bed.loop.advance(4000);
  EXPECT_EQ(registry(), (Ids{30}));
  bed.backend.remove(30);
  bed.loop.advance(4000);
  EXPECT_EQ(bed.loop.pendingCount(), 0u) << "the timer stops once nothing waits";
}

TEST_F(ManagerTest, OnlyMatchingVendorInterfacesArePending) {
  ASSERT_TRUE(manager.init());
  bed.backend.attach(1, 0x248A, 0x8100);
  bed.backend.attach(2, 0x248B, 0x8100);
  bed.backend.attach(3, 0x248B, 0x8266);
  bed.backend.attach(4, 0x248A, 0x8266);        // not in the table
  bed.backend.attach(5, 0x248A, 0x8100, 4, 0);  // the mouse interface
  bed.backend.attach(6, 0x248A, 0x8100, 8, 1);  // the keyboard interface
  bed.backend.attach(7, 0x248A, 0x8100, 8, 8);
  // Handle 4's vendor and product pair is not in the table, and handles 5 and 6 are excluded
  // interfaces, so only 1, 2, 3 and 7 wait.
  EXPECT_EQ(manager.pendingHandles(), (std::vector<platform::HidHandle>{1, 2, 3, 7}));
}

TEST_F(ManagerTest, DeviceUnpluggedBeforeItsTickNeverGetsAController) {
  ASSERT_TRUE(manager.init());
  bed.backend.attach(1);
  bed.backend.remove(1);
  bed.loop.advance(4000);
  EXPECT_TRUE(registry().empty());
  EXPECT_TRUE(bed.backend.opened.empty());
  EXPECT_EQ(bed.count(bed.notes, "device_num_change"), 0u);
}

TEST_F(ManagerTest, RemovalTearsDownItsControllerAndAlwaysNotifiesWithARegistry) {
  ASSERT_TRUE(manager.init());
  bed.backend.attach(1);
  bed.backend.attach(2);
  bed.loop.advance(2000);
  ASSERT_EQ(registry(), (Ids{1, 2}));
  connect(1, 0xA5);
  bed.notes.clear();
  bed.backend.clearWrites(1);

  bed.backend.remove(99);  // no controller holds it
  // Removing a handle that no controller holds still sends the count note and logs, which is why
  // the removal log counts 2 below.
  EXPECT_EQ(bed.count(bed.notes, "device_num_change"), 1u);
  EXPECT_EQ(registry(), (Ids{1, 2}));

  bed.backend.remove(1);
  bed.loop.runUntilIdle();
  EXPECT_EQ(registry(), (Ids{2}));
  EXPECT_EQ(bed.count(bed.notes, "device_num_change"), 2u);
  EXPECT_EQ(bed.count(bed.logs, "HID鼠标设备拔出"), 2u);
  // The removed controller, which was connected, sends 0x02 and then 0x04 before its connection is
  // closed.
  EXPECT_EQ(bed.backend.commandTypes(1), (std::vector<uint8_t>{0x02, 0x04}));
  EXPECT_TRUE(bed.backend.opened[1]->closed);
}

TEST_F(ManagerTest, QueriesFollowConnectionAndModel) {
  ASSERT_TRUE(manager.init());
  for (platform::HidHandle h : {1, 2, 3}) bed.backend.attach(h);
  // The ticks at 0, 2000 and 4000 open one handle each.
  bed.loop.advance(4000);
  ASSERT_EQ(registry(), (Ids{1, 2, 3}));
  EXPECT_FALSE(manager.hasAIDevice());
  connect(1, 0);     // connected, no model
  connect(2, 0xB5);  // C4 AI
  connect(3, 0xA5);  // Tessaly A5 AI
  std::vector<int64_t> listed;
  for (const auto& d : manager.connectDevices()) listed.push_back(d->idAdr());
  // Only connected devices with a model are listed, and handle 1 has none.
  EXPECT_EQ(listed, (Ids{2, 3}));
  EXPECT_TRUE(manager.hasAIDevice());
  EXPECT_FALSE(manager.hasA5Device());  // the Tessaly model is not of the A5 family
  // devices()[1] is handle 2, whose model byte 0xB5 gives AITYPE 1.
  EXPECT_EQ(manager.devices()[1]->AITYPE(), 1);

  // Silence disconnects: no longer listed, but it still counts as an AI device.
  bed.loop.advance(5000);
  EXPECT_TRUE(manager.connectDevices().empty());
  EXPECT_TRUE(manager.hasAIDevice());
}

TEST_F(ManagerTest, InputTypeChangeStopsEveryFunction) {
  struct Hotkeys : HotkeyDeviceControl {
    int* stops;
    explicit Hotkeys(int* s) : stops(s) {}
    void stopAll() override { ++*stops; }
  };
  int hotkeyStops = 0;
  manager.setHotkeyDevice(std::make_unique<Hotkeys>(&hotkeyStops));
  ASSERT_TRUE(manager.init());
  bed.backend.attach(1);
  // One millisecond lets the init-time tick open handle 1.
  bed.loop.advance(1);
  connect(1, 0);
  manager.devices()[0]->asr();
  ASSERT_EQ(bed.config.getConfig("record_id"), "1");
  manager.asrInputTypeChange();
  EXPECT_EQ(bed.config.getConfig("record_id"), "0");
  // The change ends the device's function as well as freeing the slot: 16 is the ASRTYPE a device
  // holds with no function. The hotkey device is stopped once.
  EXPECT_EQ(manager.devices()[0]->slot().ASRTYPE, 16);
  EXPECT_EQ(hotkeyStops, 1);
}

TEST_F(ManagerTest, DisconnectTearsDownConnectedControllersAndStopsDiscovery) {
  ASSERT_TRUE(manager.init());
  bed.backend.attach(1);
  bed.backend.attach(2);
  bed.loop.advance(2000);
  connect(1, 0);
  bed.backend.clearWrites(1);
  bed.backend.clearWrites(2);
  manager.disConnect();
  EXPECT_TRUE(registry().empty());
  EXPECT_TRUE(bed.backend.stopped);
  // Only handle 1 was connected, so only it is sent 0x02 and then 0x04.
  EXPECT_EQ(bed.backend.commandTypes(1), (std::vector<uint8_t>{0x02, 0x04}));
  EXPECT_TRUE(bed.backend.commandTypes(2).empty());  // never connected: no disconnect command
  // Discovery is stopped, so even 10 s later nothing reaches handle 2.
  bed.loop.advance(10000);
  EXPECT_TRUE(bed.backend.commandTypes(2).empty());
}

TEST_F(ManagerTest, FailuresToStartOrOpenAreLogged) {
  bed.backend.startResult = false;
  EXPECT_FALSE(manager.init());
  bed.loop.runUntilIdle();
  EXPECT_EQ(bed.count(bed.logs, "打开设备失败"), 1u);
  EXPECT_EQ(bed.loop.pendingCount(), 0u);  // no connect timer

  DeviceTestBed other;
  int decoderResets = 0;
  int voiceSides = 0;  // in the program each one is a dictation client with its threads
  DeviceEnvironment env = other.environment();
  env.resetAudioDecoder = [&decoderResets] { ++decoderResets; };
  env.makeVoiceHooks = [&voiceSides](QvHidDevice&) {
    ++voiceSides;
    return std::make_unique<VoiceSessionHooks>();
  };
  QvHidDeviceManager second(other.backend, env);
  other.backend.unopenable.insert(4);
  ASSERT_TRUE(second.init());
  other.backend.attach(4);
  other.loop.advance(2000);
  ASSERT_EQ(second.devices().size(), 1u);  // stays registered, inert
  EXPECT_FALSE(second.devices()[0]->isOpen());
  EXPECT_EQ(other.count(other.logs, "输入监听权限缺失"), 1u);
  EXPECT_EQ(decoderResets, 1);  // even a controller whose device would not open
  // A controller whose device did not open makes no voice hooks.
  EXPECT_EQ(voiceSides, 0);
  second.devices()[0]->asr();  // an inert controller still answers, with nothing behind it
  second.devices()[0]->stop();

  other.backend.attach(5);
  other.loop.advance(2000);
  ASSERT_EQ(second.devices().size(), 2u);
  EXPECT_TRUE(second.devices()[1]->isOpen());
  EXPECT_EQ(voiceSides, 1);
}

TEST_F(ManagerTest, SelectTextResultsReachTheSharedWindow) {
  struct Window : SelectTextWindow {
    std::string* seen;
    explicit Window(std::string* s) : seen(s) {}
    void setData(const std::string& original, const std::string& tra, int64_t type) override {
      *seen = original + "|" + tra + "|" + std::to_string(type);
    }
  };
  std::string seen;
  manager.setSelectTextWindow(std::make_unique<Window>(&seen));
  manager.hcResult("hello", "你好", 1);
  // hcResult's first two arguments reach setData swapped: the text passed second arrives as the
  // original.
  EXPECT_EQ(seen, "你好|hello|1");
}

TEST(ManagerFirmware, UpdateRequestReachesOnlyTheControllerItNames) {
  DeviceTestBed bed;
  std::vector<int64_t> updated;
  DeviceEnvironment env = bed.environment();
  env.startDeviceUpdate = [&updated](QvHidDevice& device, const DeviceInfo& info) {
    updated.push_back(device.idAdr() * 1000 + info.PRO);
  };
  QvHidDeviceManager manager(bed.backend, env);
  ASSERT_TRUE(manager.init());
  bed.backend.attach(1);
  bed.backend.attach(2);
  bed.loop.advance(2000);
  DeviceInfo info;
  info.D_ID = 2;
  info.PRO = 7;
  manager.deviceUpdate(info);
  info.D_ID = 3;
  manager.deviceUpdate(info);
  // Only D_ID 2 names a controller, giving 2 * 1000 + 7 = 2007. D_ID 3 matches none and calls
  // nothing.
  EXPECT_EQ(updated, (std::vector<int64_t>{2007}));
}
