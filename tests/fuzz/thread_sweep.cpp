// thread_sweep DECODER [--copies N] [--keep FOLDER] FILE_OR_FOLDER...: holds the decoder's thread modes to their
// promise (support/thread_modes.h) on many inputs, and prints each input that breaks it, and the counts, on standard
// error; standard output has what the library prints.
//
// A .264 or .ivf file of the decoder is a stream: it, and N copies of it (2 by default) with each kind of damage, the
// odd ones with a second kind too, go through the adapter in 1, 3 and 4 threads. --keep writes each copy that breaks
// the promise into FOLDER as a stream. Any other file without an extension is a fuzz input, played in each thread mode
// with no allocation or thread start failing. Folders are searched.
#include <cstdlib>
#include <iostream>
#include <map>

#include "host/file.h"
#include "support/scenario.h"
#include "support/thread_modes.h"

namespace fs = std::filesystem;
using namespace vzr::test;

namespace {

struct tally {
  int compared = 0;
  int breaches = 0;
  int threaded = 0;  // in which 4 threads started a worker
};

// The same on every machine, so that a copy can be made again.
uint64_t seed_of(const std::string& name) {
  uint64_t hash = 14695981039346656037u;
  for (const char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211u;
  return hash;
}

bool is_stream(const fs::path& path) { return path.extension() == ".264" || path.extension() == ".ivf"; }

void report(const std::string& name, const std::string& breach, int threads_started, tally& count) {
  ++count.compared;
  count.threaded += threads_started > 0;
  if (breach.empty()) return;
  ++count.breaches;
  std::cerr << name << ": " << breach << '\n';
}

void sweep_scenario(const host::decoder_kind& kind, const fs::path& path, std::map<std::string, tally>& counts) {
  const std::vector<uint8_t> input = host::read_file(path);
  tally& count = counts[does_more_than_decode(input) ? "fuzz inputs with other calls" : "fuzz inputs that decode"];
  std::array<decode_result, 3> results;
  const scenario_log one = log_scenario(kind, input, 1);
  results[0] = one.delivered;
  int threads_started = 0;
  for (const int i : {1, 2}) {
    const scenario_log threaded = log_scenario(kind, input, compared_threads[i], one.steps);
    results[i] = threaded.delivered;
    threads_started = threaded.threads_started;
  }
  report(path.string(), thread_rule_breach(kind, results, does_more_than_decode(input)), threads_started, count);
}

// A damaged copy splices units of the stream before it in the list, or of the last one.
void sweep_stream(const fs::path& path, const host::coded_stream& donor, int copies, const fs::path& keep,
                  tally& count) {
  const test_stream stream(path);
  int threads_started = 0;
  const std::string as_it_is = thread_rule_breach(stream, stream.coded, &threads_started);
  report(path.string(), as_it_is, threads_started, count);
  random_source random(seed_of(path.filename().string()));
  for (const damage kind : damages) {
    for (int copy = 0; copy < copies; ++copy) {
      const damaged_stream damaged(stream.coded, kind, copy % 2, random, donor);  // odd copies take a second damage
      const std::string breach = thread_rule_breach(stream, damaged.coded(), &threads_started);
      std::string name = path.stem().string() + '_' + name_of(kind) + '_' + std::to_string(copy);
      std::ranges::replace(name, ' ', '_');
      report(path.string() + " (" + name + ")", breach, threads_started, count);
      if (breach.empty() || keep.empty()) continue;
      host::container_writer writer(keep / (name + path.extension().string()), stream.coded.fourcc,
                                    damaged.coded().width, damaged.coded().height, 30);
      for (const host::bytes unit : damaged.coded().units) writer.write(unit);
      writer.finish();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape): a file error may end the program
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const host::decoder_kind* const kind = arguments.empty() ? nullptr : host::find_decoder(arguments[0]);
  if (!kind || !has_thread_modes(*kind)) {
    std::cerr << "usage: thread_sweep DECODER [--copies N] [--keep FOLDER] FILE_OR_FOLDER...\n";
    return 2;
  }
  int copies = 2;
  fs::path keep;
  std::vector<fs::path> paths;
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--copies" && i + 1 < arguments.size()) {
      copies = std::atoi(arguments[++i].c_str());
    } else if (arguments[i] == "--keep" && i + 1 < arguments.size()) {
      keep = arguments[++i];
      fs::create_directories(keep);
    } else if (fs::is_directory(arguments[i])) {
      for (const fs::path& path : fs::recursive_directory_iterator(fs::absolute(arguments[i]))) {
        if (fs::is_regular_file(path) && path.extension() != ".md5" && path.extension() != ".md") {
          paths.push_back(path);
        }
      }
    } else {
      paths.push_back(fs::absolute(arguments[i]));
    }
  }
  std::ranges::sort(paths);

  std::vector<fs::path> streams;
  std::ranges::copy_if(paths, std::back_inserter(streams),
                       [kind](const fs::path& path) { return is_stream(path) && test_stream(path).kind == kind; });
  std::map<std::string, tally> counts;
  for (size_t i = 0; i < streams.size(); ++i) {
    const test_stream donor(streams[(i + streams.size() - 1) % streams.size()]);
    sweep_stream(streams[i], donor.coded, copies, keep, counts["damaged streams"]);
  }
  for (const fs::path& path : paths) {
    if (!is_stream(path) && path.extension().empty()) sweep_scenario(*kind, path, counts);
  }
  for (const auto& [what, count] : counts) {
    std::cerr << kind->name << ", " << what << ": " << count.compared << " compared in 1, 3 and 4 threads, "
              << count.breaches << " break the promise; 4 threads started workers in " << count.threaded << "\n";
  }
}
