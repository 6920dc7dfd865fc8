// Types clauses into an engine of the exported factory, one key at a time, as a keyboard does:
// after every key it fills the conversion candidate list and reads the first five strings. It
// prints how long keys take, how soon a new factory gives its first candidate, the memory that
// the process and the data take, and how often the best candidate is the expected text.
//
//   keylattice_bench [--candidates=OUT] DATA_FOLDER [FILE]
//
// DATA_FOLDER holds a language's compiled data (data.scheme and settings.scheme). Each line of
// FILE reads KEYS, a tab and the expected TEXT; each character of KEYS is one key, and a space
// marks a word boundary instead of being typed. Without FILE, a few clauses of the language's
// own are typed. The output is one `name value` line a figure. With --candidates, the strings
// read after every key of the clauses are also written to OUT, a line a key, so that two builds
// can be shown to answer alike.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/allocation_counter.h"
#include "config/data_manager_interface.h"
#include "config/setting_manager_interface.h"
#include "decoder/input/input_edge.h"
#include "decoder/input/range.h"
#include "engine/hmm_engine_factory.h"
#include "engine/hmm_engine_interface.h"

namespace i18n_input::engine::hmm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kOwner[] = "bench";
constexpr char kUser[] = "default_user";
constexpr int32_t kWordBoundary = 2;
constexpr int32_t kReadCandidates = 5;
// Keys near these positions of a long input are compared for `growth`.
constexpr size_t kEarlyPosition = 20;
constexpr size_t kLatePosition = 100;
constexpr size_t kPositionWindow = 4;
constexpr int kFirstCandidateRuns = 5;

// A few clauses of each language, typed when no file is given.
constexpr std::string_view kOwnClauses[][2] = {
    {"pinyin",
     "nihaoshijie\t你好世界\n"
     "woaibeijingtiananmen\t我爱北京天安门\n"
     "jintiantianqihenhao\t今天天气很好\n"
     "womenyiqiquxuexiao\t我们一起去学校\n"
     "zhegewentihenzhongyao\t这个问题很重要\n"
     "tamenzaitushuguankanshu\t他们在图书馆看书\n"},
    {"english",
     "hello world\thello world\n"
     "the quick brown fox\tthe quick brown fox\n"
     "helo wrld\thello world\n"
     "thank you very much\tthank you very much\n"
     "where is the station\twhere is the station\n"},
    {"korean",
     "ㅎㅏㄴㄱㅜㄱㅅㅏㄹㅏㅁ\t한국사람\n"
     "ㅅㅏㄹㅏㅁ\t사람\n"
     "ㅎㄴㄱㅜㄱ\t한국\n"
     "ㄷㅔㅂㅣㅇㅏㄴ\t데비안\n"},
};

struct Clause {
  std::vector<std::string> keys;  // one a key; " " is a word boundary
  std::string text;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The UTF-8 characters of the text: each starts at a byte that is not a continuation byte.
std::vector<std::string> Characters(std::string_view text) {
  std::vector<std::string> out;
  for (const char byte : text) {
    if (out.empty() || (static_cast<unsigned char>(byte) & 0xC0) != 0x80) out.emplace_back();
    out.back() += byte;
  }
  return out;
}

// Lines of KEYS, a tab and TEXT; other lines are skipped.
std::vector<Clause> ParseClauses(std::string_view lines) {
  std::vector<Clause> clauses;
  while (!lines.empty()) {
    const size_t end = std::min(lines.find('\n'), lines.size());
    std::string_view line = lines.substr(0, end);
    lines.remove_prefix(std::min(end + 1, lines.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0) continue;
    clauses.push_back({Characters(line.substr(0, tab)), std::string(line.substr(tab + 1))});
  }
  return clauses;
}

// The clauses of the language that the folder is named after; pinyin's for another name.
std::string_view OwnClausesOf(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string name = std::filesystem::path(folder).filename().string();
  for (const auto& [language, clauses] : kOwnClauses) {
    if (name == language) return clauses;
  }
  return kOwnClauses[0][1];
}

// The size of the data's files on disk.
double DataMiB(const std::string& folder) {
  std::error_code error;
  uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file(error)) bytes += entry.file_size(error);
  }
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kibibytes on Linux
}

// Levenshtein distance between two sequences of characters.
size_t EditDistance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()));
  return values[index];
}

double Microseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

// One client of the factory: its data and settings enrolled, and one engine.
class Client {
 public:
  bool Open(const std::string& folder) {
    factory_ = std::make_unique<HmmEngineFactory>();
    if (!factory_->GetDataManager()->LoadDataScheme(ReadFile(folder + "/data.scheme")) ||
        !factory_->GetSettingManager()->EnrollSettingScheme(
            kOwner, kUser, ReadFile(folder + "/settings.scheme"))) {
      return false;
    }
    engine_ = factory_->CreateEngine(kOwner, kUser);
    return engine_ != nullptr;
  }

  HmmEngineInterface& engine() { return *engine_; }

  // Types one key (or marks a word boundary), fills the list and reads the first strings; false
  // when the engine refused the key.
  bool Type(const std::string& key) {
    if (key == " ") {
      return engine_->SetSeparator(engine_->GetDecodingRange().end, kWordBoundary);
    }
    const ScoredInput input{key, 0.0f};
    if (engine_->Append({&input, 1}, kKeyedInput) < 0) return false;
    candidates_ = 0;
    if (!engine_->FillCandidateList({0, HmmEngineInterface::kDefaultVertex})) return true;
    candidates_ = engine_->GetCandidateCount();
    for (int32_t i = 0; i < candidates_ && i < kReadCandidates; ++i) {
      best_[i] = engine_->GetCandidateString(i);
    }
    return true;
  }

  int32_t candidates() const { return candidates_; }
  const std::string& best() const { return best_[0]; }
  // The strings read after the last key, separated by tabs.
  std::string Read() const {
    std::string line;
    for (int32_t i = 0; i < candidates_ && i < kReadCandidates; ++i) {
      if (i > 0) line += '\t';
      line += best_[i];
    }
    return line;
  }

 private:
  std::unique_ptr<HmmEngineFactory> factory_;
  std::unique_ptr<HmmEngineInterface> engine_;
  int32_t candidates_ = 0;
  std::string best_[kReadCandidates];
};

struct Figures {
  std::vector<double> key_us;
  std::vector<double> early_us;
  std::vector<double> late_us;
  uint64_t keys = 0;
  uint64_t allocations = 0;
  uint64_t keys_without_candidates = 0;
  uint64_t lines = 0;
  uint64_t lines_right = 0;
  uint64_t expected_chars = 0;
  uint64_t edits = 0;
};

// Types every clause once, from an empty input; writes what was read after each key to `read`
// when it is given.
bool TypeClauses(Client& client, const std::vector<Clause>& clauses, Figures* figures,
                 std::ostream* read) {
  for (const Clause& clause : clauses) {
    client.engine().Reset();
    bool typed = true;
    for (const std::string& key : clause.keys) {
      const uint64_t allocated = bench::AllocationCount();
      const Clock::time_point start = Clock::now();
      typed = client.Type(key);
      const Clock::time_point end = Clock::now();
      if (!typed) break;
      if (key == " ") continue;
      if (read != nullptr) *read << key << '\t' << client.Read() << '\n';
      figures->key_us.push_back(Microseconds(end - start));
      figures->allocations += bench::AllocationCount() - allocated;
      ++figures->keys;
      if (client.candidates() == 0) ++figures->keys_without_candidates;
    }
    if (!typed) {
      std::cerr << "The engine refused a key of " << clause.text << "\n";
      return false;
    }
    const std::string best = client.candidates() > 0 ? client.best() : std::string();
    const std::vector<std::string> expected = Characters(clause.text);
    ++figures->lines;
    if (best == clause.text) ++figures->lines_right;
    figures->expected_chars += expected.size();
    figures->edits += EditDistance(Characters(best), expected);
  }
  return true;
}

// Types the clauses run together into inputs of more than `kLatePosition` keys, and keeps the
// times of the keys near the early and the late position.
void TypeLongInputs(Client& client, const std::vector<Clause>& clauses, Figures* figures) {
  const size_t length = kLatePosition + kPositionWindow + 1;
  std::vector<std::string> keys;
  auto type_input = [&] {
    client.engine().Reset();
    size_t position = 0;
    for (const std::string& key : keys) {
      const Clock::time_point start = Clock::now();
      if (!client.Type(key)) return;
      const double us = Microseconds(Clock::now() - start);
      if (key == " ") continue;
      ++position;
      if (position + kPositionWindow >= kEarlyPosition &&
          position <= kEarlyPosition + kPositionWindow) {
        figures->early_us.push_back(us);
      }
      if (position + kPositionWindow >= kLatePosition &&
          position <= kLatePosition + kPositionWindow) {
        figures->late_us.push_back(us);
      }
    }
  };
  size_t typed = 0;
  for (const Clause& clause : clauses) {
    for (const std::string& key : clause.keys) {
      keys.push_back(key);
      if (key != " ") ++typed;
    }
    if (typed < length) continue;
    type_input();
    keys.clear();
    typed = 0;
  }
}

// Milliseconds from a new factory to the first candidate of a first key; the data's pages are
// in the cache after the first run, so the median of later runs is taken.
double FirstCandidateMs(const std::string& folder, const std::string& key) {
  std::vector<double> runs;
  for (int run = 0; run <= kFirstCandidateRuns; ++run) {
    const Clock::time_point start = Clock::now();
    Client client;
    if (!client.Open(folder) || !client.Type(key) || client.candidates() == 0) return -1;
    const double ms = Microseconds(Clock::now() - start) / 1000.0;
    if (run > 0) runs.push_back(ms);
  }
  return Percentile(runs, 0.5);
}

void Print(const char* name, double value) { std::printf("%s %.6g\n", name, value); }

int Run(int argc, char** argv) {
  constexpr std::string_view kCandidatesOption = "--candidates=";
  std::string candidates_path;
  if (argc > 1 && std::string_view(argv[1]).starts_with(kCandidatesOption)) {
    candidates_path = std::string(argv[1] + kCandidatesOption.size());
    --argc;
    ++argv;
  }
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: keylattice_bench [--candidates=OUT] DATA_FOLDER [FILE]\n";
    return 2;
  }
  const std::string folder = argv[1];
  if (!std::filesystem::exists(folder + "/data.scheme")) {
    std::cerr << "No compiled data in " << folder << " (scripts/build-data compiles it)\n";
    return 1;
  }
  std::vector<Clause> clauses;
  if (argc == 3) {
    if (!std::filesystem::is_regular_file(argv[2])) {
      std::cerr << "Unable to read " << argv[2] << "\n";
      return 1;
    }
    clauses = ParseClauses(ReadFile(argv[2]));
  } else {
    clauses = ParseClauses(OwnClausesOf(folder));
  }
  if (clauses.empty()) {
    std::cerr << "No clause to type: each line reads KEYS, a tab and TEXT\n";
    return 1;
  }

  const double first_candidate_ms = FirstCandidateMs(folder, clauses[0].keys[0]);
  Client client;
  if (first_candidate_ms < 0 || !client.Open(folder)) {
    std::cerr << "Unable to load the data or the settings of " << folder << "\n";
    return 1;
  }
  std::ofstream read;
  if (!candidates_path.empty()) {
    read.open(candidates_path, std::ios::binary);
    if (!read) {
      std::cerr << "Unable to write " << candidates_path << "\n";
      return 1;
    }
  }
  Figures figures;
  if (!TypeClauses(client, clauses, &figures, read.is_open() ? &read : nullptr)) return 1;
  TypeLongInputs(client, clauses, &figures);

  const double early = Percentile(figures.early_us, 0.5);
  const double late = Percentile(figures.late_us, 0.5);
  Print("key_p50_us", Percentile(figures.key_us, 0.5));
  Print("key_p99_us", Percentile(figures.key_us, 0.99));
  Print("key_max_us", Percentile(figures.key_us, 1.0));
  Print("first_candidate_ms", first_candidate_ms);
  Print("peak_rss_mib", PeakRssMiB());
  Print("data_mib", DataMiB(folder));
  Print("line_percent",
        100.0 * static_cast<double>(figures.lines_right) / static_cast<double>(figures.lines));
  Print("char_percent",
        100.0 - 100.0 * static_cast<double>(figures.edits) /
                    static_cast<double>(std::max<uint64_t>(figures.expected_chars, 1)));
  Print("keys_without_candidates", static_cast<double>(figures.keys_without_candidates));
  if (early > 0 && late > 0) Print("growth", late / early);
  Print("allocations_per_key", static_cast<double>(figures.allocations) /
                                   static_cast<double>(std::max<uint64_t>(figures.keys, 1)));
  return 0;
}

}  // namespace
}  // namespace i18n_input::engine::hmm

int main(int argc, char** argv) { return i18n_input::engine::hmm::Run(argc, argv); }
