// NAME_replay FILE_OR_FOLDER...: runs a fuzz target on the files, without a fuzzer, and prints a digest for each.
#include <algorithm>
#include <cinttypes>
#include <filesystem>

#include "fuzz/target.h"
#include "host/file.h"

int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape): a file error may end the program
  std::vector<std::filesystem::path> paths;
  for (const char* const argument : std::span(argv + 1, argv + argc)) {
    if (std::filesystem::is_directory(argument)) {
      paths.insert(paths.end(), std::filesystem::directory_iterator(argument), {});
    } else {
      paths.emplace_back(argument);
    }
  }
  std::ranges::sort(paths);
  for (const std::filesystem::path& path : paths) {
    std::vector<uint8_t> input = host::read_file(path);
    input.shrink_to_fit();
    std::fprintf(stderr, "%s ", path.filename().c_str());
    std::fprintf(stderr, "%016" PRIx64 "\n", fuzz_one(input));
  }
}
