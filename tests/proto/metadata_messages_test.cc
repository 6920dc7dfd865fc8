// The messages stored inside images (model, dictionary, token and user-dictionary metadata) and
// the gesture configuration, against hand-written wire bytes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>

#include "gtest/gtest.h"
#include "proto/class_ngram_model_metadata.pb.h"
#include "proto/dictionary_property.pb.h"
#include "proto/forward_token_dictionary_metadata.pb.h"
#include "proto/gesture_config.pb.h"
#include "proto/keyboard_decoder_params.pb.h"
#include "proto/language_model_params.pb.h"
#include "proto/mutable_dictionary_metadata.pb.h"
#include "proto/phonetic_mappings_data.pb.h"
#include "proto/token_dictionary_metadata.pb.h"
#include "proto/token_expander_metadata.pb.h"
#include "proto/user_dictionary_metadata.pb.h"
#include "tests/proto/wire_bytes.h"

namespace i18n_input::engine::hmm::proto {
namespace {

using testing::FloatField;
using testing::LengthField;
using testing::VarintField;

// Parses bytes that hold only known fields in ascending order: nothing may land among the
// unrecognised fields, and serializing again must give the same bytes.
template <typename Message>
Message ParseCanonical(const std::string& bytes) {
  // These are EXPECTs because gtest's ASSERT macros return without a value, which a function
  // returning Message cannot do. A failed parse is recorded, and the message still goes back to
  // the caller, whose own checks then run on whatever was read.
  Message message;
  EXPECT_TRUE(message.ParseFromString(bytes));
  // The unrecognised fields are a string of raw wire bytes, as in protobuf's lite runtime. An
  // undefined number, a wrong wire type or an enum value outside its range would leave bytes here
  // although the parse itself succeeds.
  EXPECT_EQ(message.unknown_fields(), "");
  // Known fields are written in ascending number, so input in another order would parse and still
  // fail here.
  EXPECT_EQ(message.SerializeAsString(), bytes);
  return message;
}

// Neighbouring positive floats have consecutive bit patterns, so the difference of two results
// counts the representable steps between them. memcpy reads the pattern without breaking the
// aliasing rules, as a pointer cast would.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

TEST(LanguageModelMessagesTest, FieldsAndDefaults) {
  const auto metadata = ParseCanonical<ClassNGramModelMetadata>(
      LengthField(1, "ClassBigramModel") + VarintField(2, 1) + VarintField(3, 1));
  EXPECT_EQ(metadata.inner_model_type(), "ClassBigramModel");
  EXPECT_TRUE(metadata.flag_2());
  EXPECT_TRUE(metadata.flag_3());

  const auto common = ParseCanonical<CommonLanguageModelParams>(
      VarintField(1, 1) + VarintField(2, 21) + VarintField(3, 1));
  EXPECT_EQ(common.value_2(), 21);

  DoubleLevelLanguageModelParams double_level;
  // Empty input is a valid message with nothing set. Both getters then give 32 from the schema,
  // and the empty serialization shows that reading a default does not store it.
  ASSERT_TRUE(double_level.ParseFromString(""));
  EXPECT_EQ(double_level.value_4(), 32);
  EXPECT_EQ(double_level.value_5(), 32);
  EXPECT_EQ(double_level.SerializeAsString(), "");
  // A sub-message is a length-delimited field whose payload is itself a run of fields:
  // VarintField(2, 3) is 10 03, and wrapped as field 1 it becomes 0a 02 10 03.
  const auto filled = ParseCanonical<DoubleLevelLanguageModelParams>(
      LengthField(1, VarintField(2, 3)) + LengthField(2, "b") + LengthField(3, "c") +
      VarintField(4, 4) + VarintField(5, 5));
  EXPECT_EQ(filled.common().value_2(), 3);
  EXPECT_EQ(filled.string_3(), "c");
  EXPECT_EQ(filled.value_5(), 5);

  const std::string inner = LengthField(1, "a") + LengthField(2, "b") + VarintField(3, 3) +
                            VarintField(4, 4) + VarintField(5, 5);
  // The returned message is not needed: the checks inside ParseCanonical already show that the
  // five numbers exist with these wire types.
  ParseCanonical<ComposedNGramModelParams::NGramModelParams>(inner);
  ParseCanonical<TrigramModelParams>(LengthField(1, VarintField(1, 1)));
}

TEST(LanguageModelMessagesTest, RepeatedSubMessagesKeepWireOrderAfterTheSingleFields) {
  ComposedNGramModelParams params;
  // Field 3 arrives three times with fields 1 and 2 in between. Elements are appended as they
  // come, giving x, y, z, while the output is grouped by number. Input and output therefore
  // differ, and ParseCanonical would fail on these bytes.
  ASSERT_TRUE(params.ParseFromString(
      LengthField(3, LengthField(1, "x")) + LengthField(1, VarintField(2, 8)) +
      LengthField(3, LengthField(1, "y")) + LengthField(2, VarintField(3, 1)) +
      LengthField(3, LengthField(1, "z"))));
  ASSERT_EQ(params.ngram_models_size(), 3);
  EXPECT_EQ(params.ngram_models(0).string_1(), "x");
  EXPECT_EQ(params.ngram_models(2).string_1(), "z");
  EXPECT_EQ(params.SerializeAsString(),
            LengthField(1, VarintField(2, 8)) + LengthField(2, VarintField(3, 1)) +
                LengthField(3, LengthField(1, "x")) + LengthField(3, LengthField(1, "y")) +
                LengthField(3, LengthField(1, "z")));

  // A sub-message that was never set reads as its type's default instance.
  const ComposedNGramModelParams empty;
  // Addresses are compared, not contents: the getter hands out the shared default instance and
  // creates no sub-message.
  EXPECT_EQ(&empty.common(), &CommonLanguageModelParams::default_instance());
  EXPECT_FALSE(empty.common().has_value_2());
}

TEST(DictionaryMetadataTest, FieldsAndDefaults) {
  internal::proto::DictionaryPropertyProto property;
  ASSERT_TRUE(property.ParseFromString(""));
  EXPECT_TRUE(property.forward_token_order());
  EXPECT_EQ(property.SerializeAsString(), "");
  // The default is true, so an explicit 0 (bytes 08 00) has to be stored. If presence were lost,
  // the getter would read true and the round trip would give no bytes.
  EXPECT_FALSE(ParseCanonical<internal::proto::DictionaryPropertyProto>(VarintField(1, 0))
                   .forward_token_order());

  const auto forward = ParseCanonical<ForwardTokenDictionaryMetaData>(
      VarintField(1, 3) + LengthField(2, "?") + LengthField(3, "a") + LengthField(3, "b") +
      VarintField(4, 9) + VarintField(5, 1) + VarintField(6, 2) + VarintField(7, 0) +
      VarintField(8, 1) + VarintField(9, 1) + LengthField(10, "<s>"));
  EXPECT_EQ(forward.category(), 3);
  EXPECT_EQ(forward.wildcard_text(), "?");
  ASSERT_EQ(forward.wildcard_expansions_size(), 2);
  EXPECT_EQ(forward.language(), 9);
  EXPECT_TRUE(forward.has_token_scores());
  EXPECT_EQ(forward.encode_type(), ForwardTokenDictionaryMetaData::STORED_ENCODING_KEYS);
  EXPECT_FALSE(forward.case_sensitive());
  EXPECT_TRUE(forward.search_target_tokens());
  EXPECT_TRUE(forward.encoded_token_trie());
  EXPECT_EQ(forward.special_token_text(), "<s>");

  ForwardTokenDictionaryMetaData without_case;
  ASSERT_TRUE(without_case.ParseFromString(VarintField(1, 3)));
  EXPECT_TRUE(without_case.case_sensitive());
  EXPECT_EQ(without_case.SerializeAsString(), VarintField(1, 3));

  // The -1 is sign-extended to 64 bits, so field 6 is the tag 30, nine ff bytes and 01. A uint32
  // field would write back only five value bytes, and a sint32 field would undo a zigzag and not
  // read -1.
  const auto mutable_metadata = ParseCanonical<MutableDictionaryMetaData>(
      VarintField(1, 6) + VarintField(2, 8) + VarintField(3, 1) + VarintField(4, 1) +
      VarintField(5, 1000) + VarintField(6, -1));
  EXPECT_EQ(mutable_metadata.payload_size(), 6);
  EXPECT_EQ(mutable_metadata.value_record_size(), 8);
  EXPECT_TRUE(mutable_metadata.key_record_extended());
  EXPECT_TRUE(mutable_metadata.value_record_extended());
  EXPECT_EQ(mutable_metadata.legacy_word_5(), 1000);
  EXPECT_EQ(mutable_metadata.token_category(), -1);

  // 2^40 is a six-byte varint.
  const std::string total_count("\x08\x80\x80\x80\x80\x80\x20", 7);
  // In total_count the five 80 bytes contribute 35 zero bits and the last byte sets bit 5 above
  // them, 35 + 5 = 40, more than a 32-bit field could keep. The payload of field 3 looks like a
  // message but is read back as plain bytes.
  const auto user = ParseCanonical<UserDictionaryMetaData>(
      total_count + VarintField(2, 1700000000) + LengthField(3, VarintField(1, 0)));
  EXPECT_EQ(user.total_count(), int64_t{1} << 40);
  EXPECT_EQ(user.last_sync_time(), 1700000000);
  EXPECT_EQ(user.property(), VarintField(1, 0));
}

TEST(TokenMetadataTest, FieldsDefaultsAndOutOfRangeTypes) {
  const auto expander = ParseCanonical<TokenExpanderMetaData>(
      VarintField(1, 4) + VarintField(2, -1) + VarintField(3, 26) + VarintField(4, 1));
  EXPECT_EQ(expander.type(), TokenExpanderMetaData::ALTERNATIVE_TOKEN_EXPANDER);
  EXPECT_EQ(expander.category(), -1);
  EXPECT_EQ(expander.language(), 26);
  EXPECT_TRUE(expander.identity_when_missing());

  TokenExpanderMetaData type_5;
  // Type 5 is not in the enum, so the parse succeeds, the field counts as unset and type() falls
  // back to its default. The input 08 05 18 09 comes back as 18 09 08 05, the unrecognised bytes
  // last.
  ASSERT_TRUE(type_5.ParseFromString(VarintField(1, 5) + VarintField(3, 9)));
  EXPECT_FALSE(type_5.has_type());
  EXPECT_EQ(type_5.type(), TokenExpanderMetaData::NO_EXPANDER_TYPE);
  EXPECT_EQ(type_5.SerializeAsString(), VarintField(3, 9) + VarintField(1, 5));

  TokenDictionaryMetaData token_dictionary;
  ASSERT_TRUE(token_dictionary.ParseFromString(""));
  EXPECT_EQ(token_dictionary.language(), 26);
  const auto filled = ParseCanonical<TokenDictionaryMetaData>(
      VarintField(1, 1) + LengthField(2, VarintField(1, 1)) + VarintField(3, 2) +
      VarintField(4, 5));
  EXPECT_EQ(filled.kind(), TokenDictionaryMetaData::KIND_1);
  EXPECT_EQ(filled.korean_sm().mode(), KoreanSMTokenDictionaryMetaData::MODE_1);
  EXPECT_EQ(filled.language(), 5);

  // Each mapping is a nested message with field numbers of its own. This one is 0a 02 70 68 12 01
  // 66, seven bytes, so the outer field starts with 12 07.
  const auto mappings = ParseCanonical<PhoneticMappingsData>(
      VarintField(1, 1) + LengthField(2, LengthField(1, "ph") + LengthField(2, "f")) +
      VarintField(3, 1));
  ASSERT_EQ(mappings.mapping_size(), 1);
  EXPECT_EQ(mappings.mapping(0).from(), "ph");
  EXPECT_EQ(mappings.mapping(0).to(), "f");
}

TEST(GestureConfigTest, DecoderParamsDefaults) {
  keyboard::decoder::DecoderParams params;
  ASSERT_TRUE(params.ParseFromString(""));
  EXPECT_EQ(params.value_1(), 0.25f);
  EXPECT_EQ(params.value_2(), 100);
  EXPECT_EQ(params.value_6(), -12.0f);
  EXPECT_EQ(params.value_12(), 5);
  // isinf is true for both infinities, so the sign is tested as well to pin the default to minus
  // infinity.
  EXPECT_TRUE(std::isinf(params.value_13()) && params.value_13() < 0);
  EXPECT_EQ(params.SerializeAsString(), "");
  EXPECT_EQ(&params.gesture_spatial_params(),
            &keyboard::decoder::GestureSpatialParams::default_instance());
  EXPECT_EQ(params.tap_spatial_params().value_2(), -4.0f);
  EXPECT_TRUE(params.tap_spatial_params().flag_9());

  const keyboard::decoder::GestureSpatialParams& gesture = params.gesture_spatial_params();
  EXPECT_EQ(gesture.value_1(), 0.9f);
  EXPECT_EQ(gesture.value_11(), 200.0f);
  EXPECT_EQ(gesture.value_15(), 2.0f);
  // The nearest float to 0.392699, three units in the last place below the nearest to pi/8.
  EXPECT_EQ(FloatBits(gesture.value_10()), FloatBits(static_cast<float>(std::numbers::pi / 8)) - 3);

  i18n_input::engine::gesture::proto::Config::SubDecoderConfig sub;
  ASSERT_TRUE(sub.ParseFromString(""));
  EXPECT_EQ(sub.value_3(), 18);
  EXPECT_EQ(sub.value_5(), 26);
}

TEST(GestureConfigTest, FieldsUnrecognisedBytesAndOrder) {
  using i18n_input::engine::gesture::proto::Config;
  std::string spatial;
  // Each float holds its own field number, so an accessor tied to another number reads a value
  // that gives it away. These numbers fit a one-byte tag; field 16, added after the loop, needs
  // two, since 16 << 3 is 128, written 80 01.
  for (int field : {1, 2, 3, 4, 6, 7, 10, 11, 12, 13, 14, 15}) {
    spatial += FloatField(field, static_cast<float>(field));
  }
  spatial += VarintField(16, 1);
  const auto gesture = ParseCanonical<keyboard::decoder::GestureSpatialParams>(spatial);
  EXPECT_EQ(gesture.value_7(), 7.0f);
  EXPECT_EQ(gesture.value_10(), 10.0f);
  EXPECT_TRUE(gesture.flag_16());

  keyboard::decoder::GestureSpatialParams with_field_5;
  // Field 5 is not defined in this schema, so its bytes move from the front of the input to the
  // end of the output.
  ASSERT_TRUE(with_field_5.ParseFromString(FloatField(5, 1.0f) + spatial));
  EXPECT_EQ(with_field_5.SerializeAsString(), spatial + FloatField(5, 1.0f));

  std::string tap;
  for (int field = 1; field <= 8; ++field) tap += FloatField(field, static_cast<float>(field));
  // Without input flag_9 reads true, so 0 is the value that shows the field was really read.
  tap += VarintField(9, 0) + FloatField(10, 10.0f);
  const auto tap_params = ParseCanonical<keyboard::decoder::TapSpatialParams>(tap);
  EXPECT_EQ(tap_params.value_8(), 8.0f);
  EXPECT_FALSE(tap_params.flag_9());

  // The spatial bytes are 12 floats of 5 bytes plus a 3-byte flag, 63 in all, and the tap bytes
  // are 47, so both lengths fit one byte. The whole decoder comes to 154 bytes, and its length
  // prefix inside the config below takes two, 9a 01.
  const std::string decoder = FloatField(1, 1.0f) + VarintField(2, 2) + VarintField(3, 3) +
                              VarintField(4, 4) + VarintField(5, 5) + FloatField(6, 6.0f) +
                              FloatField(7, 7.0f) + FloatField(8, 8.0f) + FloatField(9, 9.0f) +
                              LengthField(10, spatial) + LengthField(11, tap) +
                              VarintField(12, 12) + FloatField(13, 13.0f);
  const auto decoder_params = ParseCanonical<keyboard::decoder::DecoderParams>(decoder);
  EXPECT_EQ(decoder_params.value_4(), 4);
  EXPECT_EQ(decoder_params.value_9(), 9.0f);
  EXPECT_EQ(decoder_params.tap_spatial_params().value_10(), 10.0f);
  EXPECT_EQ(decoder_params.value_13(), 13.0f);

  const std::string data_info = VarintField(1, 1) + VarintField(2, 2) + LengthField(3, "d");
  const std::string first = LengthField(1, "first") + LengthField(2, decoder) + VarintField(3, 3) +
                            VarintField(4, 4) + VarintField(5, 5) + LengthField(6, data_info);
  const auto config =
      ParseCanonical<Config>(LengthField(1, first) + LengthField(1, LengthField(1, "second")));
  ASSERT_EQ(config.decoder_configs_size(), 2);
  EXPECT_EQ(config.decoder_configs(0).name(), "first");
  EXPECT_EQ(config.decoder_configs(1).name(), "second");
  EXPECT_EQ(config.decoder_configs(0).value_4(), 4);
  EXPECT_EQ(config.decoder_configs(0).data_info(0).kind_2(), Config::DataInfo::KIND_2_VALUE_2);

  Config::DataInfo kind_3;
  // The value 2 was accepted above, but 3 is outside the enum: the field stays unset and its bytes
  // 10 03 are kept.
  ASSERT_TRUE(kind_3.ParseFromString(VarintField(2, 3)));
  EXPECT_FALSE(kind_3.has_kind_2());
  EXPECT_EQ(kind_3.unknown_fields(), VarintField(2, 3));
}

TEST(MetadataMessagesTest, TypeNamesAreTheFullDottedNames) {
  using i18n_input::engine::gesture::proto::Config;
  // The name is the proto package and the message joined by dots, with the enclosing message in
  // between for nested types. Moving a message to another package or parent changes it even where
  // the wire bytes stay the same.
  EXPECT_EQ(ClassNGramModelMetadata().GetTypeName(),
            "i18n_input.engine.hmm.proto.ClassNGramModelMetadata");
  EXPECT_EQ(ComposedNGramModelParams::NGramModelParams().GetTypeName(),
            "i18n_input.engine.hmm.proto.ComposedNGramModelParams.NGramModelParams");
  EXPECT_EQ(internal::proto::DictionaryPropertyProto().GetTypeName(),
            "i18n_input.engine.hmm.internal.proto.DictionaryPropertyProto");
  EXPECT_EQ(PhoneticMappingsData::Mapping().GetTypeName(),
            "i18n_input.engine.hmm.proto.PhoneticMappingsData.Mapping");
  EXPECT_EQ(TokenExpanderMetaData().GetTypeName(),
            "i18n_input.engine.hmm.proto.TokenExpanderMetaData");
  EXPECT_EQ(Config::SubDecoderConfig().GetTypeName(),
            "i18n_input.engine.gesture.proto.Config.SubDecoderConfig");
  EXPECT_EQ(Config::DataInfo().GetTypeName(), "i18n_input.engine.gesture.proto.Config.DataInfo");
  EXPECT_EQ(keyboard::decoder::TapSpatialParams().GetTypeName(),
            "keyboard.decoder.TapSpatialParams");
}

}  // namespace
}  // namespace i18n_input::engine::hmm::proto
