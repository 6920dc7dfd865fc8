// The input of the engine fuzzer, shared with the seed generator:
//
//   u8    the script of the world: its data and its settings (0 pinyin, 1 latin, 2 korean)
//   u8    the number of setting records that follow
//         each: u8 setting type, u8 user (0 the default user, 1 the first user, 2 the second),
//               u16 length, the serialized message; enrolled over the world's own settings
//   ...   calls until the bytes run out: an `EngineCall` byte, then its arguments
#ifndef KEYLATTICE_FUZZ_ENGINE_FUZZER_INPUT_H_
#define KEYLATTICE_FUZZ_ENGINE_FUZZER_INPUT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace i18n_input::engine::fuzz {

// The worlds of the test fixtures.
enum Script : uint8_t { kPinyinScript, kLatinScript, kKoreanScript, kScriptCount };
inline constexpr int kUserCount = 3;

enum class EngineCall : uint8_t {
  kAppend,        // u8 alternatives (1-3): key, score each; u8 input type
  kAddInputEdge,  // vertex start, vertex end, key, score, u8 input type
  kBulkInput,     // u8 sequences (1-2): u8 tokens (1-3) of key and u8 language, score each;
                  // range
  kSeparator,     // u8 operation, vertex, u8 value
  kDelete,        // range
  kSelectRange,   // range
  kReset,
  kSuspendDecoding,
  kResumeDecoding,
  kReadComposition,  // reads every segment, token and input unit
  kConversion,       // range, u8 then (0 none, 1 select, 2 delete, 3 highlight), u8 index
  kTokenCandidates,  // range, u8 select (odd) and u8 index
  kSelectTokens,     // u8 mask of the composition's first eight tokens
  kPredictions,
  kUnconvert,       // range
  kUnselectTokens,  // range
  kRefreshEngine,
  kSwitchEngineUser,  // u8 user
  kEnrollSetting,     // one setting record, as in the head
  kWithdrawData,      // u8 data item (of the world's and the users' dictionaries), u8 re-enrol
  kAccessor,          // u8 operation, tokens (u8 count 0-3, keys), u8 value length and bytes,
                      // u8 count
  kCallCount,
};

// A key: below 0x80 the script's key of that index (modulo its keys), else a string of that
// length minus 0x80 (0-7) of the bytes that follow.
inline constexpr uint8_t kRawKey = 0x80;
// A vertex: below 240 its value modulo 24; 240-249 minus one to minus ten; from 250 the
// default vertex. A range is two vertices.
inline constexpr uint8_t kNegativeVertices = 240;
inline constexpr uint8_t kDefaultVertices = 250;

// The keys of a script: the letters, an apostrophe and a space for pinyin and Latin; the jamo of
// the Korean fixture's syllables and a space.
inline const std::vector<std::string>& ScriptKeys(int script) {
  static const std::vector<std::string> kLetters = [] {
    std::vector<std::string> letters;
    for (char c = 'a'; c <= 'z'; ++c) letters.push_back(std::string(1, c));
    letters.push_back("'");
    letters.push_back(" ");
    return letters;
  }();
  static const std::vector<std::string> kJamo = {"ㅎ", "ㅏ", "ㄴ", "ㄱ", "ㅜ",
                                                 "ㅅ", "ㄹ", "ㅁ", " "};
  return script == kKoreanScript ? kJamo : kLetters;
}

}  // namespace i18n_input::engine::fuzz

#endif  // KEYLATTICE_FUZZ_ENGINE_FUZZER_INPUT_H_
