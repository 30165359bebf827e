// Runs inputs through a fuzz target without libFuzzer, so that every build
// replays the seed corpora and the inputs of past findings as regression
// tests. Arguments are files or folders; a folder's files run in name order.
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

bool replayFile(const std::filesystem::path &path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(stream)),
                          std::istreambuf_iterator<char>());
  // A copy of exactly the input's size, so a read past its end is caught.
  const std::vector<uint8_t> input(bytes.begin(), bytes.end());
  std::fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), input.size());
  LLVMFuzzerTestOneInput(input.data(), input.size());
  return true;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }
  size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path argument(argv[i]);
    std::error_code error;
    if (!std::filesystem::is_directory(argument, error)) {
      if (!replayFile(argument)) {
        return 1;
      }
      ++replayed;
      continue;
    }
    std::vector<std::filesystem::path> files;
    for (const auto &item :
         std::filesystem::directory_iterator(argument, error)) {
      if (item.is_regular_file()) {
        files.push_back(item.path());
      }
    }
    if (error) {
      std::fprintf(stderr, "cannot list %s: %s\n", argv[i],
                   error.message().c_str());
      return 1;
    }
    std::sort(files.begin(), files.end());
    for (const auto &file : files) {
      if (!replayFile(file)) {
        return 1;
      }
      ++replayed;
    }
  }
  std::fprintf(stderr, "replayed %zu inputs\n", replayed);
  // An empty corpus proves nothing; refuse it rather than pass.
  return replayed > 0 ? 0 : 1;
}
