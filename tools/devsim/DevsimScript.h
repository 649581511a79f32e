#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devsim {

// One step of a simulator script. Steps are lines or ';'-separated:
//   device N              following steps act on device N (default 1)
//   plug | unplug | replug
//   press KEY | release KEY      KEY: left, right, nav (vendor key reports 0x9F)
//   std-press KEY | std-release KEY   KEY: left, right (standard report 0x00)
//   screenshot
//   hold MS | wait MS
//   until said            waits until the device has recorded all its speech (or stopped
//                         recording): a hold that follows the speech, however late it starts
//   battery PERCENT | dpi VALUE | version A.B.C.D
//   model a5|c4|c4-b5|kp1|kp5pro|c5|c5pro|none
//   firmware stall N      stop answering firmware commands after N data packets
//   firmware fail STATUS  answer every firmware command with STATUS (1-255)
//   firmware ok           answer firmware commands normally again
//   go silent | silent | wake | sleep | connect | info
//   say TEXT              tone-coded speech of TEXT (the rest of the step) for the microphone
//   speak FILE.wav        a 16 kHz mono WAV for the microphone
//   pcm on | pcm off      stream PCM reports 0x1C instead of encoded reports 0x1B
//   quit
struct ScriptStep {
  enum class Op {
    selectDevice,
    plug,
    unplug,
    replug,
    vendorKey,
    standardKey,
    wait,
    untilSaid,
    battery,
    dpi,
    version,
    model,
    silent,
    wake,
    sleep,
    connect,
    info,
    say,
    speak,
    pcm,
    firmwareStall,
    firmwareFail,
    firmwareOk,
    quit
  };
  Op op = Op::wait;
  int64_t value = 0;  // device, milliseconds, percent, DPI, key code, model (-1 none)
  uint8_t versionHigh = 0, versionLow = 0;
  std::string text;  // say, speak
};

class DevsimScript {
 public:
  // The steps of a script; none, with error set to the offending step, when a step is unknown.
  static std::optional<std::vector<ScriptStep>> parse(const std::string& text, std::string& error);
};

}  // namespace devsim
