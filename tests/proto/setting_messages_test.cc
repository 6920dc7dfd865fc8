// The setting scheme, the small setting messages and the data scheme against hand-written wire
// bytes: numbers, defaults, unrecognised fields and enum values, and input that must not parse.
#include <string>

#include "gtest/gtest.h"
#include "proto/data.pb.h"
#include "proto/setting.pb.h"
#include "tests/proto/wire_bytes.h"

namespace i18n_input::engine::hmm::proto {
namespace {

using testing::FloatField;
using testing::LengthField;
using testing::VarintField;

TEST(SettingMessagesTest, EmptyInputReadsTheDefaults) {
  MutableDictionaryAccessorSetting accessor;
  ASSERT_TRUE(accessor.ParseFromString(""));
  EXPECT_TRUE(accessor.forward_token_order());
  // The default is two characters, a space and an apostrophe.
  EXPECT_EQ(accessor.removed_characters(), " '");
  EXPECT_EQ(accessor.dictionary_class(), "DoubleTrieUserDictionary");
  EXPECT_FALSE(accessor.store_value_key());
  EXPECT_EQ(accessor.SerializeAsString(), "");

  GenerationModelSetting::DictionarySetting dictionary;
  ASSERT_TRUE(dictionary.ParseFromString(""));
  // smoothing() reads 0 both when the field is absent and when 0 was sent; only has_smoothing()
  // tells the two apart.
  EXPECT_EQ(dictionary.smoothing(), 0);
  EXPECT_FALSE(dictionary.has_smoothing());
  EXPECT_EQ(dictionary.min_bfs_option(), 1);
  // Exact comparison works because the schema default and the literal are both the float nearest
  // to 0.0002. Without the f suffix the literal would be a double and compare unequal.
  EXPECT_EQ(dictionary.mixing_weight(), 0.0002f);

  ContextModelSetting context;
  ASSERT_TRUE(context.ParseFromString(""));
  EXPECT_EQ(context.number_a(), 0.3f);
  EXPECT_EQ(context.number_b(), 0.0f);

  DataInfo info;
  ASSERT_TRUE(info.ParseFromString(""));
  EXPECT_EQ(info.data_type(), DataInfo::NO_DATA_TYPE);
  EXPECT_EQ(info.location(), DataInfo::NO_LOCATION);
  EXPECT_EQ(info.token_category(), 0);

  SettingScheme scheme;
  ASSERT_TRUE(scheme.ParseFromString(""));
  EXPECT_FALSE(scheme.has_decoder());
  // Reading through an unset sub-message gives the default instance, so 1024 comes from the
  // decoder setting's own schema although has_decoder() is false.
  EXPECT_EQ(scheme.decoder().max_candidates(), 1024);
}

TEST(SettingMessagesTest, SchemeFieldsCarryTheirMessages) {
  const std::string ids = LengthField(1, "a") + LengthField(1, "b");
  const std::string item = VarintField(1, 2) + LengthField(2, "user");
  // The attribute 0x123456 has 21 significant bits and so fills three varint bytes: field 2 is 10
  // d6 e8 48. A fixed-width field would not take this wire type.
  const std::string generation = LengthField(1, LengthField(1, "user") + VarintField(2, 7) +
                                                    VarintField(3, 4) + FloatField(4, 0.5f)) +
                                 VarintField(2, 0x123456);
  // All four values differ from the defaults read in the test above, so a field that was skipped
  // would show up as its default.
  const std::string accessor = VarintField(1, 0) + LengthField(2, "-") +
                               LengthField(3, "SingleTrieUserDictionary") + VarintField(4, 1);
  const std::string context = LengthField(1, "x") + LengthField(2, "y") + LengthField(3, "z") +
                              FloatField(4, 1.0f) + FloatField(5, 2.0f);
  // The fields must stand in ascending order, because the serialized scheme is compared with these
  // same bytes. Field 5 is sent with length 0 (2a 00), which still marks the sub-message as
  // present. Field 10 wraps a field numbered 24, whose tag takes two bytes, so it reads 52 03 c0
  // 01 03. Field 15 nests two levels deep: a gesture config, one decoder config in it, and that
  // one's name.
  const std::string bytes = LengthField(1, "label") + LengthField(2, ids) + LengthField(3, ids) +
                            LengthField(4, LengthField(1, item)) + LengthField(5, "") +
                            LengthField(6, ids) + LengthField(7, context) + LengthField(8, ids) +
                            LengthField(9, ids) + LengthField(10, VarintField(24, 3)) +
                            LengthField(11, ids) + LengthField(12, generation) +
                            LengthField(13, accessor) + LengthField(14, ids) +
                            LengthField(15, LengthField(1, LengthField(1, "gesture")));

  SettingScheme scheme;
  ASSERT_TRUE(scheme.ParseFromString(bytes));
  EXPECT_EQ(scheme.unknown_fields(), "");
  EXPECT_EQ(scheme.SerializeAsString(), bytes);
  EXPECT_EQ(scheme.scheme_label(), "label");
  ASSERT_EQ(scheme.token_dictionary_ids().data_id_size(), 2);
  EXPECT_EQ(scheme.token_dictionary_ids().data_id(1), "b");
  EXPECT_EQ(scheme.token_expander_ids().data_id_size(), 2);
  ASSERT_EQ(scheme.dictionary_data().item_size(), 1);
  EXPECT_EQ(scheme.dictionary_data().item(0).kind(), DictionaryDataSetting::Item::USER_DICTIONARY);
  EXPECT_EQ(scheme.dictionary_data().item(0).data_id(), "user");
  EXPECT_TRUE(scheme.has_completion_dictionary_data());
  EXPECT_EQ(scheme.language_model_ids().data_id(0), "a");
  EXPECT_EQ(scheme.context_model().text_c(), "z");
  EXPECT_EQ(scheme.context_model().number_b(), 2.0f);
  EXPECT_EQ(scheme.twiddler_ids().data_id(0), "a");
  EXPECT_EQ(scheme.extra_data_ids().data_id(1), "b");
  EXPECT_EQ(scheme.decoder().max_candidates(), 3);
  EXPECT_EQ(scheme.prediction_language_model_ids().data_id(0), "a");
  const GenerationModelSetting& model = scheme.generation_model();
  ASSERT_EQ(model.dictionary_setting_size(), 1);
  EXPECT_EQ(model.dictionary_setting(0).data_id(), "user");
  EXPECT_EQ(model.dictionary_setting(0).smoothing(), 7);
  EXPECT_EQ(model.dictionary_setting(0).min_bfs_option(), 4);
  EXPECT_EQ(model.dictionary_setting(0).mixing_weight(), 0.5f);
  EXPECT_EQ(model.user_entry_attribute(), 0x123456u);
  EXPECT_FALSE(scheme.mutable_dictionary_accessor().forward_token_order());
  EXPECT_EQ(scheme.mutable_dictionary_accessor().removed_characters(), "-");
  EXPECT_EQ(scheme.mutable_dictionary_accessor().dictionary_class(), "SingleTrieUserDictionary");
  EXPECT_TRUE(scheme.mutable_dictionary_accessor().store_value_key());
  EXPECT_EQ(scheme.corrector_token_dictionary_ids().data_id(0), "a");
  ASSERT_EQ(scheme.gesture_config().decoder_configs_size(), 1);
  EXPECT_EQ(scheme.gesture_config().decoder_configs(0).name(), "gesture");
}

TEST(SettingMessagesTest, DataSchemeFieldsHaveTheirNumbers) {
  const std::string info = VarintField(1, 26) + LengthField(2, "lm") + VarintField(3, 2) +
                           LengthField(4, "lm_blob") + VarintField(5, -1);
  // The second entry has an empty payload and still adds an element, so the size is 2 and its
  // fields read as unset. Dropping empty entries would shift the index of those after them.
  const std::string bytes = LengthField(1, info) + LengthField(1, "") + LengthField(2, "libd.so");
  DataScheme scheme;
  ASSERT_TRUE(scheme.ParseFromString(bytes));
  EXPECT_EQ(scheme.SerializeAsString(), bytes);
  ASSERT_EQ(scheme.data_info_size(), 2);
  const DataInfo& first = scheme.data_info(0);
  EXPECT_EQ(first.data_type(), DataInfo::ARRAY_BIGRAM_MODEL);
  EXPECT_EQ(first.data_id(), "lm");
  EXPECT_EQ(first.location(), DataInfo::BUILT_IN_BLOB);
  EXPECT_EQ(first.path(), "lm_blob");
  EXPECT_EQ(first.token_category(), -1);
  EXPECT_FALSE(scheme.data_info(1).has_data_id());
  EXPECT_EQ(scheme.bundle_library(), "libd.so");
}

TEST(SettingMessagesTest, UnrecognisedFieldsAreWrittenBackAfterTheKnownOnes) {
  // Two ways for a field to go unrecognised: number 99 is not in the schema (98 06 05), and number
  // 1 is a string there but arrives with the varint wire type (08 03 where a string starts with
  // 0a).
  const std::string undefined_field = VarintField(99, 5);
  const std::string string_field_as_varint = VarintField(1, 3);
  DataIdList list;
  // The known field sits between the two unrecognised ones. The output starts with it, and the
  // other two follow in the order they arrived, joined without a gap.
  ASSERT_TRUE(list.ParseFromString(undefined_field + LengthField(1, "a") + string_field_as_varint));
  ASSERT_EQ(list.data_id_size(), 1);
  EXPECT_EQ(list.unknown_fields(), undefined_field + string_field_as_varint);
  EXPECT_EQ(list.SerializeAsString(),
            LengthField(1, "a") + undefined_field + string_field_as_varint);
}

TEST(SettingMessagesTest, EnumValuesOutsideTheirRangeAreKeptAsUnrecognisedBytes) {
  DictionaryDataSetting::Item item;
  const std::string bytes = VarintField(1, 9) + LengthField(2, "d");
  ASSERT_TRUE(item.ParseFromString(bytes));
  // The value 9 is outside the enum, so the field is not set and kind() gives the default. Code
  // that needs to notice such input has to ask has_kind() or look at the unrecognised bytes.
  EXPECT_FALSE(item.has_kind());
  EXPECT_EQ(item.kind(), DictionaryDataSetting::Item::PLAIN_DICTIONARY);
  EXPECT_EQ(item.unknown_fields(), VarintField(1, 9));
  EXPECT_EQ(item.SerializeAsString(), LengthField(2, "d") + VarintField(1, 9));

  DataInfo info;
  // Both values lie one past the last one accepted: 28 here against 27 below for the type, 8
  // against 7 for the location.
  ASSERT_TRUE(info.ParseFromString(VarintField(1, 28) + VarintField(3, 8)));
  EXPECT_FALSE(info.has_data_type());
  EXPECT_FALSE(info.has_location());
  EXPECT_EQ(info.unknown_fields(), VarintField(1, 28) + VarintField(3, 8));

  // The same object is parsed again. ParseFromString clears the message first, so the bytes kept
  // from the previous input are gone and the unrecognised fields must be empty.
  ASSERT_TRUE(info.ParseFromString(VarintField(1, 27) + VarintField(3, 7)));
  EXPECT_EQ(info.data_type(), DataInfo::RESERVED_DATA_TYPE_27);
  EXPECT_EQ(info.location(), DataInfo::UNSUPPORTED_LOCATION_7);
  EXPECT_EQ(info.unknown_fields(), "");
}

TEST(SettingMessagesTest, MalformedInputDoesNotParse) {
  struct Case {
    const char* name;
    // A std::string rather than a char pointer, because some inputs contain zero bytes. Those are
    // built with an explicit length, since the conversion from a literal would stop at the first
    // zero.
    std::string bytes;
  };
  // A tag is the field number times 8 plus the wire type: 0f is field 1 with type 7, 0c is field 1
  // with the end-of-group type 4, and 25 is field 4 with a four-byte value of which two bytes are
  // there. A varint may take at most ten bytes, so eleven must fail. Some literals are split
  // because a hex escape takes every hex digit that follows: "\x05" and "ab" in one literal would
  // be read as a single escape.
  const Case cases[] = {
      {"truncated varint", std::string("\x08\x80", 2)},
      {"varint of eleven bytes", "\x08" + std::string(10, '\xff') + "\x01"},
      {"length past the end",
       "\x0a\x05"
       "ab"},
      {"truncated fixed32", std::string("\x25\x00\x00", 3)},
      {"field number 0", std::string("\x00\x01", 2)},
      {"wire type 7", "\x0f\x01"},
      {"end of a group that never began", "\x0c"},
      {"malformed sub-message",
       "\x12\x03\x0a\x05"
       "a"},
  };
  for (const Case& c : cases) {
    // The trace names the case in a failure message, and EXPECT lets the remaining cases run after
    // one fails.
    SCOPED_TRACE(c.name);
    SettingScheme scheme;
    EXPECT_FALSE(scheme.ParseFromString(c.bytes));
  }
}

TEST(SettingMessagesTest, TypeNamesAreTheFullDottedNames) {
  EXPECT_EQ(DataInfo().GetTypeName(), "i18n_input.engine.hmm.proto.DataInfo");
  EXPECT_EQ(DataScheme().GetTypeName(), "i18n_input.engine.hmm.proto.DataScheme");
  EXPECT_EQ(SettingScheme().GetTypeName(), "i18n_input.engine.hmm.proto.SettingScheme");
  EXPECT_EQ(DataIdList().GetTypeName(), "i18n_input.engine.hmm.proto.DataIdList");
  // The message nested in another carries its parent's name, joined by a dot where C++ writes two
  // colons.
  EXPECT_EQ(DictionaryDataSetting::Item().GetTypeName(),
            "i18n_input.engine.hmm.proto.DictionaryDataSetting.Item");
  EXPECT_EQ(GenerationModelSetting::DictionarySetting().GetTypeName(),
            "i18n_input.engine.hmm.proto.GenerationModelSetting.DictionarySetting");
  EXPECT_EQ(MutableDictionaryAccessorSetting().GetTypeName(),
            "i18n_input.engine.hmm.proto.MutableDictionaryAccessorSetting");
  EXPECT_EQ(ContextModelSetting().GetTypeName(), "i18n_input.engine.hmm.proto.ContextModelSetting");
  EXPECT_EQ(DecoderSetting().GetTypeName(), "i18n_input.engine.hmm.proto.DecoderSetting");
  EXPECT_EQ(CorrectionModelSetting().GetTypeName(),
            "i18n_input.engine.hmm.proto.CorrectionModelSetting");
}

}  // namespace
}  // namespace i18n_input::engine::hmm::proto
