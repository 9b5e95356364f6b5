// Fixtures of the benchmarks, read from bench/data once per run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vek::bench {

// The whole file bench/data/<name>; a missing file ends the run.
inline std::string ReadBenchData(const char* name) {
  const std::string path = std::string(VEK_BENCH_DATA_DIR) + "/" + name;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    fprintf(stderr, "Cannot read %s\n", path.c_str());
    exit(1);
  }
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace vek::bench
