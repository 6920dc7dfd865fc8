/*
 * Checks that permanent callbacks, made from free functions and from an object with its method,
 * can be run repeatedly, pass their arguments in order and report themselves as permanent.
 */
#include "base/callback.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace i18n_input::engine {
namespace {

int Answer() { return 42; }
std::string Twice(const std::string& text) { return text + text; }
// Gives each argument its own decimal place, so 1, 2, 3, 4, 5 make 54321 and swapping two of them
// changes the result.
int Sum5(int a, int b, int c, int d, int e) { return a + 10 * b + 100 * c + 1000 * d + 10000 * e; }

struct Recorder {
  void Moved(uint32_t from, uint32_t to) { moves.emplace_back(from, to); }
  std::vector<std::pair<uint32_t, uint32_t>> moves;
};

TEST(CallbackTest, PermanentCallbacksRunAnyNumberOfTimes) {
  auto answer = NewPermanentCallback(&Answer);
  std::unique_ptr<ResultCallback1<std::string, const std::string&>> twice(
      new _FunctionResultCallback_0_1<false, std::string, const std::string&>(&Twice));
  std::unique_ptr<ResultCallback5<int, int, int, int, int, int>> sum = NewPermanentCallback(&Sum5);
  // The callback gets this object's address, so the recorder is declared first and outlives it.
  Recorder recorder;
  std::unique_ptr<Callback2<uint32_t, uint32_t>> moved =
      NewPermanentCallback(&recorder, &Recorder::Moved);

  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(answer->Run(), 42);
    EXPECT_EQ(twice->Run("ab"), "abab");
    EXPECT_EQ(sum->Run(1, 2, 3, 4, 5), 54321);
    moved->Run(3, round);
  }
  EXPECT_EQ(recorder.moves, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 0}, {3, 1}}));
  EXPECT_TRUE(answer->IsPermanent());
  EXPECT_TRUE(moved->IsPermanent());
  moved->CheckPermanent();
}

}  // namespace
}  // namespace i18n_input::engine
