// Runs the fuzz target over files, for builds without libFuzzer: each
// argument is a file or a folder whose files (not its subfolders) are run,
// in name order. Fails when no file was run at all.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

// The fuzz target linked with this main supplies the definition. The targets report a difference
// by ending the process with abort(), so run_file has no use for the return value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool run_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: cannot open %s\n", path.string().c_str());
    return false;
  }
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  if (in.bad()) {
    std::fprintf(stderr, "replay: cannot read %s\n", path.string().c_str());
    return false;
  }
  // Printed before the run, so that when the target aborts, the last such line names the input
  // that did it.
  std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.string().c_str(), bytes.size());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }
  std::size_t ran = 0;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    const fs::path given(argv[i]);
    std::error_code error;
    // A path that does not exist gives false here instead of throwing, then fails to open in
    // run_file, which prints the message.
    if (fs::is_directory(given, error)) {
      std::vector<fs::path> files;
      // If the folder cannot be opened, the iterator starts at its end, the loop body is skipped
      // and the error is reported below.
      for (const auto& entry : fs::directory_iterator(given, error)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      if (error) {
        std::fprintf(stderr, "replay: cannot list %s: %s\n", argv[i], error.message().c_str());
        ok = false;
      }
      std::sort(files.begin(), files.end());
      for (const fs::path& file : files) {
        if (run_file(file)) ++ran;
      }
    } else if (run_file(given)) {
      ++ran;
    } else {
      ok = false;
    }
  }
  std::fprintf(stderr, "replay: %zu files, no difference from the reference\n", ran);
  // A folder without files leaves ok true, so only this test turns that run into exit status 1.
  if (ran == 0) {
    std::fprintf(stderr, "replay: no file to run\n");
    return 1;
  }
  return ok ? 0 : 1;
}
