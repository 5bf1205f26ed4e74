// What the command-line fuzz targets share: the input's bytes as arguments,
// split at every zero byte, at most 16 in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// arguments (a program name, or none) followed by those in data.
inline std::vector<std::string> ArgumentsFrom(const uint8_t* data, size_t size,
                                              std::vector<std::string> arguments) {
  std::string current;
  for (size_t i = 0; i < size && arguments.size() < 16; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (!current.empty()) arguments.push_back(current);
  return arguments;
}
