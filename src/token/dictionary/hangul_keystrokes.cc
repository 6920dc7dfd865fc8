#include "token/dictionary/hangul_keystrokes.h"

#include <array>
#include <cstdint>

#include "base/utf8.h"
#include "token/dictionary/token_text.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr uint32_t kFirstSyllable = 0xac00;
constexpr uint32_t kSyllableCount = 11172;
constexpr uint32_t kMedialCount = 21;
constexpr uint32_t kFinalCount = 28;

// One or two keys; 0 where there is none.
using Keys = std::array<uint16_t, 2>;

constexpr std::array<uint16_t, 19> kInitials = {
    0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141, 0x3142, 0x3143, 0x3145,
    0x3146, 0x3147, 0x3148, 0x3149, 0x314a, 0x314b, 0x314c, 0x314d, 0x314e};

constexpr std::array<Keys, kMedialCount> kMedials = {{
    {0x314f, 0},      {0x3150, 0},      {0x3151, 0}, {0x3152, 0}, {0x3153, 0},
    {0x3154, 0},      {0x3155, 0},      {0x3156, 0}, {0x3157, 0}, {0x3157, 0x314f},
    {0x3157, 0x3150}, {0x3157, 0x3163}, {0x315b, 0}, {0x315c, 0}, {0x315c, 0x3153},
    {0x315c, 0x3154}, {0x315c, 0x3163}, {0x3160, 0}, {0x3161, 0}, {0x3161, 0x3163},
    {0x3163, 0},
}};

constexpr std::array<Keys, kFinalCount> kFinals = {{
    {0, 0},           {0x3131, 0},      {0x3132, 0},      {0x3131, 0x3145}, {0x3134, 0},
    {0x3134, 0x3148}, {0x3134, 0x314e}, {0x3137, 0},      {0x3139, 0},      {0x3139, 0x3131},
    {0x3139, 0x3141}, {0x3139, 0x3142}, {0x3139, 0x3145}, {0x3139, 0x314c}, {0x3139, 0x314d},
    {0x3139, 0x314e}, {0x3141, 0},      {0x3142, 0},      {0x3142, 0x3145}, {0x3145, 0},
    {0x3146, 0},      {0x3147, 0},      {0x3148, 0},      {0x314a, 0},      {0x314b, 0},
    {0x314c, 0},      {0x314d, 0},      {0x314e, 0},
}};

void AppendKey(uint32_t key, std::string* out) {
  char bytes[kMaxUTF8CharBytes];
  if (key != 0) out->append(bytes, EncodeUTF8Char(bytes, key));
}

}  // namespace

bool AppendHangulKeystrokes(TextSpan text, std::string* keystrokes) {
  return ForEachCodePoint(text, [keystrokes](uint32_t code_point) {
    const uint32_t s = code_point - kFirstSyllable;
    if (code_point < kFirstSyllable || s >= kSyllableCount) return false;
    AppendKey(kInitials[s / (kMedialCount * kFinalCount)], keystrokes);
    for (uint32_t key : kMedials[s / kFinalCount % kMedialCount]) AppendKey(key, keystrokes);
    for (uint32_t key : kFinals[s % kFinalCount]) AppendKey(key, keystrokes);
    return true;
  });
}

}  // namespace i18n_input::engine::hmm
