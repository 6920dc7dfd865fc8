// Setting types: what kind of setting a stored value is. Types 20 to 33 are the fields 2 to 15 of
// a SettingScheme, each a serialized sub-message of the scheme; any other non-zero type can be
// stored and read, but no component of the library uses one.
#ifndef KEYLATTICE_CONFIG_SETTING_TYPE_H_
#define KEYLATTICE_CONFIG_SETTING_TYPE_H_

#include <cstdint>

namespace i18n_input::engine::hmm {

using SettingType = int32_t;

// No setting type; refused wherever a setting is enrolled, tested or removed.
inline constexpr SettingType kNoSettingType = 0;

// A DataIdList of the token dictionaries merged for decoding and by dictionary accessors.
inline constexpr SettingType kTokenDictionaryIdsSettingType = 20;
// A DataIdList of the token expanders that the token expander managers load.
inline constexpr SettingType kTokenExpanderIdsSettingType = 21;
// A DictionaryDataSetting of the engine's main generation model.
inline constexpr SettingType kDictionaryDataSettingType = 22;
// A DictionaryDataSetting of the engine's second generation model.
inline constexpr SettingType kCompletionDictionaryDataSettingType = 23;
// A DataIdList whose first id names the language model of the Viterbi search.
inline constexpr SettingType kLanguageModelIdsSettingType = 24;
// A ContextModelSetting; nobody reads it.
inline constexpr SettingType kContextModelSettingType = 25;
// A DataIdList whose first id names the twiddler of the conversion candidate list.
inline constexpr SettingType kTwiddlerIdsSettingType = 26;
// A DataIdList that the engine watches and ignores.
inline constexpr SettingType kExtraDataIdsSettingType = 27;
// The DecoderSetting of the engine.
inline constexpr SettingType kDecoderSettingType = 28;
// A DataIdList whose first id names the language model of next-word predictions.
inline constexpr SettingType kPredictionLanguageModelIdsSettingType = 29;
// The GenerationModelSetting of both generation models.
inline constexpr SettingType kGenerationModelSettingType = 30;
// The MutableDictionaryAccessorSetting of the dictionary accessors.
inline constexpr SettingType kMutableDictionaryAccessorSettingType = 31;
// A DataIdList of the token dictionaries merged for the automatic corrector.
inline constexpr SettingType kCorrectorTokenDictionaryIdsSettingType = 32;
// A gesture configuration; nobody reads it.
inline constexpr SettingType kGestureConfigSettingType = 33;

// The setting type of a SettingScheme field is its number plus this.
inline constexpr SettingType kSchemeFieldToSettingType = 18;
// The setting types that a SettingScheme carries, from first to last.
inline constexpr SettingType kFirstSchemeSettingType = kTokenDictionaryIdsSettingType;
inline constexpr SettingType kLastSchemeSettingType = kGestureConfigSettingType;

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_CONFIG_SETTING_TYPE_H_
