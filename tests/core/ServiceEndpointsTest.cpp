// The service table: defaults, a file that overrides some roles, and files that cannot be used.
#include <gtest/gtest.h>

#include <fstream>

#include "TempDir.h"
#include "core/ServiceEndpoints.h"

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
  EXPECT_FALSE(endpoints.get("account").isSet());
}

TEST(ServiceEndpoints, UnusableInputKeepsTheDefaults) {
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
  EXPECT_EQ(ServiceEndpoints::fromEnvironment().get("dictation").host, "localhost:9");
  ::setenv("TESSALY_SERVICES", dir.file("missing.json").c_str(), 1);
  std::string problem;
  EXPECT_EQ(ServiceEndpoints::fromEnvironment(&problem).get("dictation").host, "iat-api.xfyun.cn");
  EXPECT_NE(problem.find("cannot read"), std::string::npos);
  ::unsetenv("TESSALY_SERVICES");
}
