// The service table: defaults, a file that overrides some roles, and files that cannot be used.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "core/ServiceEndpoints.h"

// Only named roles change, and a role's missing fields keep their defaults.
TEST(ServiceEndpoints, FileOverridesNamedRolesOnly) {
  std::string problem;
  const auto endpoints = ServiceEndpoints::fromJson(
      R"({"dictation": {"host": "127.0.0.1:8080"}, "ocr": {"scheme": "http", "host": "h:1"}})",
      &problem);
  EXPECT_EQ(problem, "");
  // Without a scheme the role keeps its default: dictation stays encrypted.
  EXPECT_EQ(endpoints.get("dictation"), (ServiceEndpoint{"wss", "127.0.0.1:8080"}));
  EXPECT_EQ(endpoints.get("ocr"), (ServiceEndpoint{"http", "h:1"}));
  EXPECT_EQ(endpoints.get("ai_link"), (ServiceEndpoint{"ws", "127.0.0.1:23578"}));
  // account has no default, so an unnamed role reads as unset.
  EXPECT_FALSE(endpoints.get("account").isSet());
}

TEST(ServiceEndpoints, UnusableInputKeepsTheDefaults) {
  // Each input is unusable in a different way; each reports a problem and leaves the defaults in
  // place.
  for (const char* text : {"", "[1,2]", "{\"dictation\": 5}",
                           "{\"dictation\": {\"scheme\": \"x\"}}", "{\"dictation\": {\"host\": 7}}",
                           "{not json", R"({"dictation": {"scheme": "gopher", "host": "h:1"}})",
                           R"({"dictation": {"scheme": 1, "host": "h:1"}})"}) {
    std::string problem;
    const auto endpoints = ServiceEndpoints::fromJson(text, &problem);
    EXPECT_NE(problem, "") << text;
    EXPECT_EQ(endpoints.get("dictation"), (ServiceEndpoint{"wss", "iat-api.xfyun.cn"})) << text;
  }
}

TEST(ServiceEndpoints, EnvironmentNamesTheFile) {
  testsupport::TempDir dir;
  const std::string path = dir.file("services.json");
  std::ofstream(path) << R"({"dictation": {"host": "localhost:9"}})";
  ::setenv("TESSALY_SERVICES", path.c_str(), 1);
  // The TESSALY_SERVICES variable names the file to read.
  EXPECT_EQ(ServiceEndpoints::fromEnvironment().get("dictation").host, "localhost:9");
  ::setenv("TESSALY_SERVICES", dir.file("missing.json").c_str(), 1);
  std::string problem;
  EXPECT_EQ(ServiceEndpoints::fromEnvironment(&problem).get("dictation").host, "iat-api.xfyun.cn");
  // A file named explicitly that cannot be read falls back to the defaults and reports the reason.
  EXPECT_NE(problem.find("cannot read"), std::string::npos);
  ::unsetenv("TESSALY_SERVICES");
}

TEST(ServiceEndpoints, EntriesCarryTheRolesCredentials) {
  std::string problem;
  const auto endpoints = ServiceEndpoints::fromJson(
      R"({"translate_api": {"app_id": "42", "secret_key": "s3"},
          "dictation": {"host": "h:1", "app_id": "a", "api_key": "k", "api_secret": "x"}})",
      &problem);
  EXPECT_EQ(problem, "");
  const auto api = endpoints.get(ServiceEndpoints::kTranslateApi);
  // Credentials alone keep the role's host and scheme.
  EXPECT_EQ(api.host, ServiceEndpoints::defaults().get(ServiceEndpoints::kTranslateApi).host);
  EXPECT_EQ(api.credential("app_id"), "42");
  EXPECT_EQ(api.credential("secret_key"), "s3");
  // A missing credential gives an empty string, not an error.
  EXPECT_EQ(api.credential("missing"), "");
  const auto dictation = endpoints.get(ServiceEndpoints::kDictation);
  // url joins the scheme, "://", the host and the path.
  EXPECT_EQ(dictation.url("/v2/iat"), "wss://h:1/v2/iat");
  EXPECT_EQ(dictation.credential("api_secret"), "x");

  // A credential that is not text spoils only its own entry.
  const auto partly = ServiceEndpoints::fromJson(
      R"({"translate_api": {"app_id": 42}, "translate_relay": {"host": "r:2"}})", &problem);
  // The problem names the bad role, while the other roles in the same file are still applied.
  EXPECT_NE(problem.find("translate_api"), std::string::npos);
  EXPECT_EQ(partly.get(ServiceEndpoints::kTranslateApi),
            ServiceEndpoints::defaults().get(ServiceEndpoints::kTranslateApi));
  EXPECT_EQ(partly.get(ServiceEndpoints::kTranslateRelay).host, "r:2");
}

TEST(ServiceEndpoints, UsersFileIsFoundAndGuarded) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.path() / "tessaly");
  const std::string path = dir.file("tessaly/services.json");
  // The injected lookup answers only XDG_CONFIG_HOME, so the file is looked for at the temporary
  // folder's tessaly/services.json.
  auto environment = [&](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "XDG_CONFIG_HOME") return dir.path().string();
    return std::nullopt;
  };
  std::string problem;
  // No file at the usual place: the defaults, silently.
  EXPECT_EQ(ServiceEndpoints::fromEnvironment(environment, &problem).get("dictation").host,
            "iat-api.xfyun.cn");
  // A missing file at the usual place is not a problem, unlike a missing file named by
  // TESSALY_SERVICES.
  EXPECT_EQ(problem, "");

  std::ofstream(path) << R"({"dictation": {"host": "localhost:9"}})";
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(ServiceEndpoints::fromEnvironment(environment, &problem).get("dictation").host,
            "localhost:9");
  EXPECT_EQ(problem, "");

  std::filesystem::permissions(path, std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(ServiceEndpoints::fromEnvironment(environment, &problem).get("dictation").host,
            "localhost:9");
  // A file other users can read is still used, but a warning is recorded.
  EXPECT_NE(problem.find("other users can read"), std::string::npos) << problem;

  std::ofstream(path) << "{damaged";
  // The earlier warning is cleared so that only the damaged file can make the problem non-empty.
  problem.clear();
  EXPECT_EQ(ServiceEndpoints::fromEnvironment(environment, &problem).get("dictation").host,
            "iat-api.xfyun.cn");
  EXPECT_NE(problem, "");
}
