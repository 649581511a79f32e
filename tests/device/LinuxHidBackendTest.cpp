// The Linux backend's udev event handling over a fake sysfs tree, and the simulator's wire format.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "HidFixtures.h"
#include "ManualLoop.h"
#include "platform/linux/HidWire.h"
#include "platform/linux/HidrawProbe.h"
#include "platform/linux/LinuxHidBackend.h"

namespace fs = std::filesystem;
using platform::HidHandle;
using Event = platform::UdevHidrawMonitor::Event;

namespace {

// A sysfs tree with HID devices and their hidraw children, like /sys/devices/... on a real box.
class FakeSysfs {
 public:
  FakeSysfs() {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer; the
    // directory it creates is removed with everything under it on destruction.
    std::string pattern = (fs::temp_directory_path() / "tessaly-sysfs-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
  }
  ~FakeSysfs() { fs::remove_all(root_); }

  // Adds a HID device and returns the add event of its hidraw node.
  Event add(const std::string& hidId, const std::string& descriptorFile, int node) {
    // For node 2 with id 0003:0000248A:00008100 this gives
    // root/usb1/1-1/1-1:1.2/0003:0000248A:00008100.0002, with hidraw/hidraw2 beneath it.
    const fs::path hid = root_ / ("usb1/1-1/1-1:1." + std::to_string(node)) /
                         (hidId + ".000" + std::to_string(node));
    fs::create_directories(hid / "hidraw" / ("hidraw" + std::to_string(node)));
    // The uevent's HID_ID is where vendor and product come from; the descriptor is written as raw
    // binary bytes.
    std::ofstream(hid / "uevent") << "DRIVER=hid-generic\nHID_ID=" << hidId
                                  << "\nHID_NAME=Quorvel Receiver\n";
    const auto bytes = loadDescriptor(descriptorFile);
    std::ofstream(hid / "report_descriptor", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    Event event;
    event.syspath = (hid / "hidraw" / ("hidraw" + std::to_string(node))).string();
    event.devnode = (root_ / ("hidraw" + std::to_string(node))).string();  // no such node
    event.hidDeviceDir = hid.string();
    return event;
  }
  fs::path root() const { return root_; }

 private:
  fs::path root_;
};

// Records each attach description and removal handle in the order the backend reports them.
struct Recorder : platform::HidBackend::Listener {
  std::vector<platform::HidDeviceDescription> attached;
  std::vector<HidHandle> removed;
  void hidDeviceAttached(const platform::HidDeviceDescription& d) override {
    attached.push_back(d);
  }
  void hidDeviceRemoved(HidHandle h) override { removed.push_back(h); }
};

}  // namespace

TEST(LinuxHidBackend, UdevEventsBecomeAttachAndRemovalWithStableHandles) {
  testsupport::ManualLoop loop;
  FakeSysfs sysfs;
  platform::LinuxHidBackend backend(loop);
  Recorder recorder;
  ASSERT_TRUE(backend.start(recorder));  // the machine's own hidraw nodes, if any, come first
  loop.runUntilIdle();
  // Drops whatever the machine's own nodes attached, so the counts below cover only the fixture
  // events.
  recorder.attached.clear();

  // HID_ID 0003:0000248A:00008100 yields vendor 0x248A and product 0x8100; the third id yields
  // 0x248B and 0x8266.
  const Event vendor = sysfs.add("0003:0000248A:00008100", "vendor_voice.hex", 2);
  const Event mouse = sysfs.add("0003:0000248A:00008100", "mouse_boot.hex", 0);
  const Event ble = sysfs.add("0005:0000248B:00008266", "vendor_voice.hex", 3);
  backend.apply(mouse);
  backend.apply(vendor);
  backend.apply(vendor);  // a duplicate add (enumeration raced the monitor)
  backend.apply(ble);
  // Four applies give three attachments, because the repeated add of the same node is not reported
  // twice.
  ASSERT_EQ(recorder.attached.size(), 3u);
  // Attachments follow apply order, so the mouse comes first even though the vendor node was added
  // to the tree first.
  const auto& m = recorder.attached[0];
  const auto& v = recorder.attached[1];
  EXPECT_EQ(m.vendorId, 0x248Au);
  EXPECT_EQ(m.productId, 0x8100u);
  // The sizes come from the descriptors: mouse_boot.hex declares 3 input bytes and no output
  // report.
  EXPECT_EQ(m.maxInputReportSize, 3u);
  EXPECT_EQ(m.maxOutputReportSize, 0u);
  EXPECT_EQ(v.maxInputReportSize, 64u);
  EXPECT_EQ(v.maxOutputReportSize, 64u);
  EXPECT_EQ(recorder.attached[2].vendorId, 0x248Bu);
  EXPECT_EQ(recorder.attached[2].productId, 0x8266u);
  EXPECT_NE(m.handle, v.handle);

  // A removal is the same event with add set to false; only the vendor node's handle is reported,
  // and only once.
  Event gone = vendor;
  gone.add = false;
  backend.apply(gone);
  backend.apply(gone);  // unknown by now: no second removal
  EXPECT_EQ(recorder.removed, (std::vector<HidHandle>{v.handle}));

  // Plugged in again: a new handle, never the old one.
  backend.apply(vendor);
  ASSERT_EQ(recorder.attached.size(), 4u);
  EXPECT_NE(recorder.attached[3].handle, v.handle);

  // No /dev node behind the fixture: open fails cleanly.
  EXPECT_EQ(backend.open(recorder.attached[3].handle, {}), nullptr);
  // 999999 is a handle the backend never handed out.
  EXPECT_EQ(backend.open(999999, {}), nullptr);
  backend.stop();
}

TEST(LinuxHidBackend, NodesThatCannotBeDescribedAreSkipped) {
  testsupport::ManualLoop loop;
  FakeSysfs sysfs;
  platform::LinuxHidBackend backend(loop);
  Recorder recorder;
  // Each of the three nodes lacks one thing: a parent directory, a parsable HID_ID, or a report
  // descriptor.
  Event noParent = sysfs.add("0003:0000248A:00008100", "vendor_voice.hex", 1);
  noParent.hidDeviceDir.clear();
  backend.apply(noParent);
  Event badId = sysfs.add("0003:XYZ:00008100", "vendor_voice.hex", 2);
  backend.apply(badId);
  Event noDescriptor = sysfs.add("0003:0000248A:00008100", "vendor_voice.hex", 4);
  fs::remove(fs::path(noDescriptor.hidDeviceDir) / "report_descriptor");
  backend.apply(noDescriptor);
  EXPECT_TRUE(recorder.attached.empty());
}

TEST(HidrawProbe, HidIdText) {
  uint32_t vendor = 0, product = 0;
  EXPECT_TRUE(platform::HidrawProbe::parseHidId("0003:0000248A:00008100", vendor, product));
  EXPECT_EQ(vendor, 0x248Au);
  EXPECT_EQ(product, 0x8100u);
  // The rejects cover an empty text, missing fields, an empty field, an embedded space and a
  // non-hex digit.
  for (const char* bad : {"", "0003", "0003:248A", "0003::8100", "0003:248A:81 00", "0003:G:1"}) {
    EXPECT_FALSE(platform::HidrawProbe::parseHidId(bad, vendor, product)) << bad;
  }
}

TEST(HidWire, EveryKindRoundTripsThroughAByteAtATime) {
  using platform::HidWireMessage;
  // One message of each of the seven kinds, encoded back to back into one stream.
  std::vector<HidWireMessage> messages(7);
  messages[0].kind = HidWireMessage::attach;
  // The fifth field, 65, is checked below to come back as maxOutputReportSize.
  messages[0].description = {0x1122334455667788ull, 0x248A, 0x8100, 64, 65};
  messages[1].kind = HidWireMessage::open;
  messages[2].kind = HidWireMessage::openReply;
  messages[2].ok = true;
  messages[3].kind = HidWireMessage::input;
  messages[3].reportId = 5;
  messages[3].data = {5, 0xFE, 0, 0x68};
  messages[4].kind = HidWireMessage::output;
  messages[4].data = std::vector<uint8_t>(64, 0xEF);
  messages[5].kind = HidWireMessage::close;
  messages[6].kind = HidWireMessage::remove;
  std::vector<uint8_t> stream;
  for (auto& m : messages) {
    // Every message other than attach carries handle 42, so the comparison shows that each kind
    // keeps its handle.
    if (m.kind != HidWireMessage::attach) m.description.handle = 42;
    const auto bytes = m.encode();
    stream.insert(stream.end(), bytes.begin(), bytes.end());
  }
  platform::HidWireDecoder decoder;
  std::vector<HidWireMessage> decoded;
  // Feeding one byte at a time makes the decoder hold partial messages; next is drained after each
  // byte until nothing whole is left.
  for (uint8_t byte : stream) {
    decoder.feed(&byte, 1);
    while (auto m = decoder.next()) decoded.push_back(*m);
  }
  ASSERT_EQ(decoded.size(), messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(decoded[i].kind, messages[i].kind);
    EXPECT_EQ(decoded[i].description.handle, messages[i].description.handle);
    EXPECT_EQ(decoded[i].data, messages[i].data);
  }
  EXPECT_EQ(decoded[0].description.maxOutputReportSize, 65u);
  EXPECT_TRUE(decoded[2].ok);
  EXPECT_EQ(decoded[3].reportId, 5);
  EXPECT_TRUE(decoder.error().empty());
}

TEST(HidWire, MalformedStreamsStopWithAnError) {
  // Read little-endian, the first four bytes of the second and third streams equal the count of
  // bytes after them (9 and 10), so those fail on content, not on length; the first stream gives
  // 0x7FFFFFFF.
  const std::vector<std::vector<uint8_t>> streams = {
      {0xFF, 0xFF, 0xFF, 0x7F},                       // absurd length
      {9, 0, 0, 0, 'Z', 0, 0, 0, 0, 0, 0, 0, 0},      // unknown kind
      {10, 0, 0, 0, 'A', 0, 0, 0, 0, 0, 0, 0, 0, 1},  // attach without its fields
  };
  for (const auto& s : streams) {
    platform::HidWireDecoder decoder;
    decoder.feed(s.data(), s.size());
    // A malformed stream yields no message and leaves a non-empty error.
    EXPECT_FALSE(decoder.next().has_value());
    EXPECT_FALSE(decoder.error().empty());
  }
}
