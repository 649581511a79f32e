// The microphone check against a private PulseAudio server: a present default source passes; a
// muted one, a missing one and an unreachable server each get their sentence.
#include <gtest/gtest.h>

#include <future>

#include "PrivatePulseServer.h"
#include "platform/linux/PulseSourceProbe.h"
#include "platform/std/StdLoop.h"

namespace {

bool pactl(const std::string& arguments) {
  return std::system(("pactl " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

TEST(PulseSourceProbe, PresentMutedMissingAndNoServer) {
  PrivatePulseServer pulse;
  ASSERT_EQ(pulse.start(), "");
  platform::StdQueueFactory queues;
  platform::PulseSourceProbe probe(queues);

  // Through the queue, as the program asks.
  std::promise<std::string> answer;
  probe.check([&answer](const std::string& problem) { answer.set_value(problem); });
  EXPECT_EQ(answer.get_future().get(), "");

  ASSERT_TRUE(pactl("set-source-mute @DEFAULT_SOURCE@ 1"));
  EXPECT_NE(platform::PulseSourceProbe::probe().find("is muted"), std::string::npos);
  ASSERT_TRUE(pactl("set-source-mute @DEFAULT_SOURCE@ 0"));
  EXPECT_EQ(platform::PulseSourceProbe::probe(), "");

  ASSERT_TRUE(pactl("unload-module module-null-sink"));
  EXPECT_EQ(platform::PulseSourceProbe::probe().rfind("No microphone", 0), 0u)
      << platform::PulseSourceProbe::probe();

  pulse.stop();
  EXPECT_EQ(platform::PulseSourceProbe::probe(),
            "No microphone: the sound server cannot be reached.");
}
