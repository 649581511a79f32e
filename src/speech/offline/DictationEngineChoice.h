#pragma once

#include <functional>
#include <optional>
#include <string>

// Which dictation engine serves: the cloud service when the user's services file configures
// dictation (a host or credentials), the offline recogniser otherwise.
enum class DictationEngine { cloud, offline };

class DictationEngineChoice {
 public:
  using Environment = std::function<std::optional<std::string>(const char* name)>;

  // The services file in force: TESSALY_SERVICES, else $XDG_CONFIG_HOME/tessaly/services.json,
  // else ~/.config/tessaly/services.json; none without a home.
  static std::optional<std::string> servicesFilePath(const Environment& environment);
  // From the file's text; no file, or one that is not JSON, leaves dictation unconfigured.
  static DictationEngine choose(const std::optional<std::string>& servicesFile);
  // Reads the file at servicesFilePath() (up to 1 MiB) and chooses.
  static DictationEngine fromEnvironment(const Environment& environment);
  // The same with this process's environment; call it at start, before threads begin.
  static DictationEngine fromProcessEnvironment();
  // The words the typing page shows.
  static std::string describe(DictationEngine engine);
};
