/*
 * Maps a decoder type number to the function that builds it, through one array indexed by type.
 * RegisterSubStateDecoder fills an empty slot and CreateSubStateDecoder calls the slot of the
 * setting's type, so a type has to be registered before it is first created.
 */
#include "decoder/state/sub_state_decoder_registry.h"

#include <array>

#include "base/logging.h"

namespace i18n_input::engine::hmm {
namespace {

using SubSetting = proto::SubStateDecoderSetting;

constexpr int kTypeCount = SubSetting::SubStateDecoderType_MAX + 1;

// Filled by static initialisers before anything decodes; read-only afterwards.
std::array<SubStateDecoderFactory, kTypeCount>& Factories() {
  // Built on the first call, so static initialisers in other source files can register in whatever
  // order they run.
  static std::array<SubStateDecoderFactory, kTypeCount> factories{};
  return factories;
}

}  // namespace

bool RegisterSubStateDecoder(int type, SubStateDecoderFactory factory) {
  if (type < 0 || type >= kTypeCount || factory == nullptr) return false;
  SubStateDecoderFactory& slot = Factories()[type];
  if (slot != nullptr) {
    LOG(ERROR) << "Sub-state decoder type " << type << " is registered twice.";
    return false;
  }
  slot = factory;
  return true;
}

std::unique_ptr<StateDecoderBase> CreateSubStateDecoder(const SubStateDecoderArgs& args) {
  const int type = args.setting.type();
  if (type < 0 || type >= kTypeCount || Factories()[type] == nullptr) return nullptr;
  return Factories()[type](args);
}

}  // namespace i18n_input::engine::hmm
