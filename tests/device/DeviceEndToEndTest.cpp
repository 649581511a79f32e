// The real program with the simulator out of process: discovery, heartbeats, connection, device
// description, and the left key starting and stopping recording on the device.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "ChildProcess.h"
#include "ProgramEnvironment.h"

namespace fs = std::filesystem;

namespace {

using testsupport::envOr;

constexpr auto kLimit = std::chrono::seconds(30);

std::string tempDir() {
  std::string pattern = (fs::temp_directory_path() / "tessaly-e2e-XXXXXX").string();
  return mkdtemp(pattern.data());
}

}  // namespace

TEST(DeviceEndToEnd, ProgramFindsConnectsDescribesAndRecordsFromTheSimulatedDevice) {
  const std::string dir = tempDir();
  const std::string socket = dir + "/devsim.sock";
  ChildProcess sim({DEVSIM_BINARY, "--socket", socket, "--model", "a5", "--battery", "64",
                    "--version", "2.1.3.4", "--dpi", "2400"},
                   {"PATH=" + envOr("PATH")});
  ASSERT_TRUE(sim.started());
  ASSERT_NE(sim.waitFor("listening", 0, kLimit), std::string::npos) << sim.output();

  ChildProcess app({TESSALY_BINARY},
                   // No display: the program runs offscreen.
                   testsupport::programEnvironment(
                       "", dir, {"QT_QPA_PLATFORM=offscreen", "TESSALY_DEVSIM=" + socket}));
  ASSERT_TRUE(app.started());

  // Found and opened; app start, then heartbeats flow.
  EXPECT_NE(sim.waitFor("client connected", 0, kLimit), std::string::npos) << app.output();
  const std::size_t opened = sim.waitFor("open ", 0, kLimit);
  ASSERT_NE(opened, std::string::npos) << sim.output() << app.output();
  const std::size_t appStart = sim.waitFor("cmd 0x01", opened, kLimit);
  ASSERT_NE(appStart, std::string::npos) << sim.output();
  std::size_t beat = appStart;
  for (int i = 0; i < 3 && beat != std::string::npos; ++i)
    beat = sim.waitFor("cmd 0x05", beat, kLimit);
  EXPECT_NE(beat, std::string::npos) << sim.output();

  // Connected; model, version, DPI and battery read from the device.
  EXPECT_NE(app.waitFor(" connected", 0, kLimit), std::string::npos) << app.output();
  EXPECT_NE(app.waitFor("device model Tessaly A5 AI", 0, kLimit), std::string::npos)
      << app.output();
  EXPECT_NE(app.waitFor("device info version 2.1.3.4 dpi 2400 battery 64", 0, kLimit),
            std::string::npos)
      << app.output();
  EXPECT_NE(sim.waitFor("cmd 0x0C", 0, kLimit), std::string::npos);

  // Left key: start-record on press, audio flows, stop-record on release.
  sim.writeLine("press left");
  const std::size_t pressed = sim.waitFor("key 0x30", 0, kLimit);
  ASSERT_NE(pressed, std::string::npos) << sim.output();
  const std::size_t started = sim.waitFor("cmd 0x03", pressed, kLimit);
  ASSERT_NE(started, std::string::npos) << sim.output() << app.output();
  EXPECT_NE(sim.waitFor("audio start", pressed, kLimit), std::string::npos);

  sim.writeLine("release left");
  const std::size_t released = sim.waitFor("key 0x39", started, kLimit);
  ASSERT_NE(released, std::string::npos) << sim.output();
  EXPECT_NE(sim.waitFor("cmd 0x04", released, kLimit), std::string::npos) << sim.output();
  EXPECT_NE(sim.waitFor("audio stop", released, kLimit), std::string::npos) << sim.output();

  // Unplugged: the program lets go of the device.
  sim.writeLine("unplug");
  EXPECT_NE(sim.waitFor("unplug 1", released, kLimit), std::string::npos);
  EXPECT_NE(app.waitFor("+++设备拔出+++", 0, kLimit), std::string::npos) << app.output();

  app.terminate();
  sim.terminate();
  fs::remove_all(dir);
}
