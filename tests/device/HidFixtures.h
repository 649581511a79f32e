/*
 * Reads a named hex-text descriptor fixture into the bytes that the descriptor tests parse.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Report descriptors kept as commented hex text under tests/data/device/descriptors.
inline std::vector<uint8_t> loadDescriptor(const std::string& name) {
  // When the environment variable is unset, the compile-time data directory is used.
  const char* root = std::getenv("TESSALY_TEST_DATA");
  std::ifstream file(std::string(root ? root : TESSALY_TEST_DATA_DIR) + "/device/descriptors/" +
                     name);
  std::vector<uint8_t> bytes;
  for (std::string line; std::getline(file, line);) {
    // Only lines that begin with '#' are skipped as comments; a missing file reads no lines, so
    // the result is empty.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      bytes.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
    }
  }
  return bytes;
}
