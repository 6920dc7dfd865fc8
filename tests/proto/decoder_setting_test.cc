// The decoder setting against wire bytes written from its field table: every field number, wire
// type and default, and the forms of repeated fields that a client may send.
#include <string>

#include "gtest/gtest.h"
#include "proto/decoder_setting.pb.h"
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
  Message message;
  // EXPECT is used because ASSERT needs a function that returns void, and this one returns the
  // message.
  EXPECT_TRUE(message.ParseFromString(bytes));
  // A field with a wrong number would be kept among the unrecognised bytes and could still
  // serialize to the same output, so the round trip alone would not reveal it.
  EXPECT_EQ(message.unknown_fields(), "");
  // This holds only for input in ascending field order, since known fields are written in that
  // order whatever order they arrived in.
  EXPECT_EQ(message.SerializeAsString(), bytes);
  return message;
}

// Empty input is a valid message in which no field is present, so each getter has to supply the
// default declared for its field.
TEST(DecoderSettingTest, EmptyInputReadsTheDefaults) {
  DecoderSetting setting;
  ASSERT_TRUE(setting.ParseFromString(""));
  EXPECT_EQ(setting.max_candidates(), 1024);
  EXPECT_EQ(setting.max_candidates_before_trim(), 10000);
  EXPECT_EQ(setting.max_completion_candidates(), -1);
  EXPECT_EQ(setting.ngram_beam_size(), 77);
  EXPECT_EQ(setting.least_initial_parameter(), 26);
  EXPECT_TRUE(setting.collect_at_every_vertex());
  EXPECT_TRUE(setting.rank_by_score());
  EXPECT_TRUE(setting.non_completion_bonus());
  EXPECT_TRUE(setting.clamp_candidate_range());
  EXPECT_TRUE(setting.skip_code_point_start_test());
  EXPECT_FALSE(setting.apply_to_decoders());
  EXPECT_EQ(setting.max_input_vertices(), 0);
  EXPECT_EQ(setting.ngram_weight(), 0.0f);
  EXPECT_EQ(setting.composition_source(), DecoderSetting::FOLLOW_HIGHLIGHTED_CANDIDATE);
  // The sub-message is absent, so the getter falls through to a default instance, which brings its
  // own defaults along.
  EXPECT_EQ(setting.token_decoder().decoder_name(), "TokenDecoder");
  EXPECT_FALSE(setting.has_corrector());
  // Reading two levels into an absent corrector still gives the innermost default, here true. A
  // zeroed structure would give false.
  EXPECT_TRUE(setting.corrector().correction_model_setting().latin_first_corrections());
  EXPECT_EQ(setting.script_model().distribution_a().component_a(), 0.0f);
  // The getters above must not have made any field present; if reading created sub-messages, they
  // would be written here.
  EXPECT_EQ(setting.SerializeAsString(), "");

  SubStateDecoderSetting sub;
  ASSERT_TRUE(sub.ParseFromString(""));
  EXPECT_EQ(sub.type(), SubStateDecoderSetting::NO_SUB_STATE_DECODER);
  EXPECT_EQ(sub.max_prefixes(), 65536);
  EXPECT_TRUE(sub.allow_substituted_start());
  EXPECT_TRUE(sub.confident_second_test());
  EXPECT_FALSE(sub.confident_no_fallback());
  EXPECT_TRUE(sub.confident_first_stage());
  EXPECT_TRUE(sub.confident_redecode_on_truncate());
  EXPECT_FALSE(sub.has_path_pruner());
  EXPECT_EQ(sub.SerializeAsString(), "");
}

TEST(DecoderSettingTest, SubStateDecoderSettingFieldsHaveTheirNumbers) {
  // Flags that default to true are sent as 0 and the one that defaults to false as 1, so a field
  // that was not read cannot pass by showing its default. Field 8 appears twice because it is a
  // repeated field in unpacked form.
  const std::string bytes = VarintField(1, 7) + VarintField(2, 1) + VarintField(3, 2) +
                            VarintField(4, 100) + FloatField(5, -1.5f) + VarintField(6, 1) +
                            VarintField(7, 0) + VarintField(8, 5) + VarintField(8, 26) +
                            VarintField(9, 2) + FloatField(10, 0.25f) + VarintField(11, 0) +
                            LengthField(12, "LatinPathBasedStatePruner") + VarintField(13, 1) +
                            VarintField(14, 0) + VarintField(15, 0);
  const auto sub = ParseCanonical<SubStateDecoderSetting>(bytes);
  // Type 7, match type 1 and length unit 2 each lie one below a value that the enum range test
  // expects to be refused, so together the tests pin the upper ends of these ranges.
  EXPECT_EQ(sub.type(), SubStateDecoderSetting::CONFIDENT_DECODER);
  EXPECT_EQ(sub.bfs_match_type(), SubStateDecoderSetting::PREFIX_MATCH);
  EXPECT_EQ(sub.min_prefix_length(), 2);
  EXPECT_EQ(sub.max_prefixes(), 100);
  // Exact comparison is right for floats here, because the wire carries the four bytes unchanged
  // and no arithmetic is done on them.
  EXPECT_EQ(sub.bfs_score_offset(), -1.5f);
  EXPECT_EQ(sub.bfs_iterator_kind(), SubStateDecoderSetting::VALUE_ITERATOR);
  EXPECT_FALSE(sub.allow_substituted_start());
  // The size is asserted before indexing, since an index past the end of a repeated field is not a
  // recoverable test failure.
  ASSERT_EQ(sub.start_languages_size(), 2);
  EXPECT_EQ(sub.start_languages(1), 26);
  EXPECT_EQ(sub.path_length_unit(), SubStateDecoderSetting::TEXT_BYTE_LENGTH);
  EXPECT_EQ(sub.confident_token_ratio(), 0.25f);
  EXPECT_FALSE(sub.confident_second_test());
  EXPECT_EQ(sub.path_pruner(), "LatinPathBasedStatePruner");
  EXPECT_TRUE(sub.confident_no_fallback());
  EXPECT_FALSE(sub.confident_first_stage());
  EXPECT_FALSE(sub.confident_redecode_on_truncate());
}

TEST(DecoderSettingTest, EveryFieldHasItsNumberAndWireType) {
  // Nested messages are built from the inside out, because a length-delimited field starts with
  // the size of its finished body.
  const std::string limit = LengthField(1, "main") + VarintField(2, 5);
  const std::string rule = VarintField(1, 9) + VarintField(2, 1) + LengthField(3, " ");
  const std::string sub = VarintField(1, 2);
  const std::string model = FloatField(1, 1.5f) + LengthField(2, "ab") + VarintField(3, 0) +
                            VarintField(4, 1) + FloatField(5, -2.0f);
  const std::string corrector = LengthField(1, "LatinCorrectionModel") + VarintField(2, 3) +
                                VarintField(3, 1) + LengthField(4, model);
  const std::string token_decoder = LengthField(1, "BFSTokenDecoder") + VarintField(2, 1);
  const std::string distribution = FloatField(1, 0.5f) + FloatField(2, 0.25f) + FloatField(3, 1);
  // Field 3 is sent with an empty body, so distribution_b is present although it holds nothing,
  // which is different from leaving it out. Fields 2 and 4 share one body.
  const std::string script = LengthField(1, "latn") + LengthField(2, distribution) +
                             LengthField(3, "") + LengthField(4, distribution);
  // Field 2 occurs twice with different values, so both the number of elements and their order can
  // be checked.
  const std::string mode = VarintField(1, 4) + FloatField(2, 1.0f) + FloatField(2, 2.0f) +
                           FloatField(3, 3.0f) + FloatField(4, 4.0f) + LengthField(5, "x") +
                           VarintField(6, 1) + VarintField(7, 1);
  // Many values echo their field number, such as 13 for field 13, 3.7 for field 37 and -4.5 for
  // field 45, so a getter tied to the wrong field shows up as a wrong value. Flags are sent as the
  // opposite of their defaults, for example 0 for fields 32, 34, 46, 50 and 56. When adding a
  // field, keep the numbers ascending, or the round trip in ParseCanonical fails.
  const std::string bytes =
      VarintField(1, 3) + VarintField(1, 11) + LengthField(3, limit) + LengthField(4, rule) +
      VarintField(11, 1) + VarintField(12, 1) + VarintField(13, 13) + VarintField(14, 14) +
      VarintField(15, 15) + VarintField(16, 16) + VarintField(17, 1) + VarintField(18, 1) +
      FloatField(21, 2.1f) + VarintField(22, 22) + FloatField(23, 2.3f) + VarintField(24, 24) +
      VarintField(25, 1) + VarintField(26, 1) + VarintField(27, 27) + VarintField(28, 1) +
      VarintField(29, 1) + VarintField(30, 30) + VarintField(31, -31) + VarintField(32, 0) +
      VarintField(33, 1) + VarintField(34, 0) + LengthField(35, sub) + LengthField(35, sub) +
      FloatField(36, 0.36f) + FloatField(37, 3.7f) + VarintField(38, 38) + VarintField(39, 39) +
      FloatField(40, 4.0f) + VarintField(41, 41) + VarintField(42, 42) + VarintField(43, 1) +
      FloatField(45, -4.5f) + VarintField(46, 0) + VarintField(47, 1) + VarintField(48, 1) +
      VarintField(49, 1) + VarintField(50, 0) + LengthField(51, corrector) + FloatField(52, -5.2f) +
      LengthField(53, token_decoder) + LengthField(54, script) + LengthField(55, mode) +
      VarintField(56, 0) + VarintField(57, 1) + VarintField(58, 1);
  const auto setting = ParseCanonical<DecoderSetting>(bytes);

  ASSERT_EQ(setting.excluded_token_candidate_languages_size(), 2);
  EXPECT_EQ(setting.excluded_token_candidate_languages(1), 11);
  ASSERT_EQ(setting.candidate_limit_size(), 1);
  EXPECT_EQ(setting.candidate_limit(0).data_id(), "main");
  EXPECT_EQ(setting.candidate_limit(0).limit(), 5);
  ASSERT_EQ(setting.candidate_separator_rule_size(), 1);
  EXPECT_EQ(setting.candidate_separator_rule(0).input_type(), 9);
  EXPECT_EQ(setting.candidate_separator_rule(0).rule_value(), 1);
  EXPECT_EQ(setting.candidate_separator_rule(0).separator(), " ");
  EXPECT_TRUE(setting.apply_to_decoders());
  EXPECT_TRUE(setting.token_decoding_only());
  EXPECT_EQ(setting.max_input_vertices(), 13);
  EXPECT_EQ(setting.max_input_edges_per_vertex(), 14);
  EXPECT_EQ(setting.max_token_edges_per_vertex(), 15);
  EXPECT_EQ(setting.max_state_edges_per_vertex(), 16);
  EXPECT_TRUE(setting.input_decoder_flag());
  EXPECT_TRUE(setting.least_initial_filtering());
  EXPECT_EQ(setting.attribute21_state_score(), 2.1f);
  EXPECT_EQ(setting.max_substituted_tokens(), 22);
  EXPECT_EQ(setting.state_beam(), 2.3f);
  EXPECT_EQ(setting.max_candidates(), 24);
  EXPECT_TRUE(setting.duplicate_end_switch());
  EXPECT_TRUE(setting.admit_states_before_range());
  EXPECT_EQ(setting.max_candidates_before_trim(), 27);
  EXPECT_TRUE(setting.require_separator_marks());
  EXPECT_TRUE(setting.prefer_single_token_candidates());
  EXPECT_EQ(setting.max_multi_token_candidates(), 30);
  // A negative int32 is sign-extended to 64 bits on the wire and must come back as the same small
  // number.
  EXPECT_EQ(setting.max_completion_candidates(), -31);
  EXPECT_FALSE(setting.collect_at_every_vertex());
  EXPECT_TRUE(setting.check_long_candidates());
  EXPECT_FALSE(setting.rank_by_score());
  ASSERT_EQ(setting.sub_state_decoder_size(), 2);
  // Index 1 is read to show that the second occurrence of field 35 was added as a new element and
  // not merged into the first.
  EXPECT_EQ(setting.sub_state_decoder(1).type(), SubStateDecoderSetting::BFS_DICTIONARY_DECODER);
  EXPECT_EQ(setting.ngram_weight(), 0.36f);
  EXPECT_EQ(setting.transition_score_offset(), 3.7f);
  EXPECT_EQ(setting.viterbi_nodes_per_vertex(), 38);
  EXPECT_EQ(setting.ngram_beam_size(), 39);
  EXPECT_EQ(setting.viterbi_prune_margin(), 4.0f);
  EXPECT_EQ(setting.max_viterbi_states_per_vertex(), 41);
  EXPECT_EQ(setting.least_initial_parameter(), 42);
  EXPECT_TRUE(setting.predict_without_separator());
  EXPECT_EQ(setting.long_candidate_score_threshold(), -4.5f);
  EXPECT_FALSE(setting.non_completion_bonus());
  EXPECT_TRUE(setting.composition_from_best_state());
  EXPECT_EQ(setting.composition_source(), DecoderSetting::FOLLOW_FIRST_CANDIDATE);
  EXPECT_EQ(setting.second_candidate_highlight(),
            DecoderSetting::HIGHLIGHT_PREFERRED_SECOND_CANDIDATE);
  EXPECT_FALSE(setting.clamp_candidate_range());
  EXPECT_EQ(setting.corrector().correction_model(), "LatinCorrectionModel");
  EXPECT_EQ(setting.corrector().max_correction_cost(), 3);
  EXPECT_TRUE(setting.corrector().track_correction_counts());
  // The reference points into setting, so it is valid only as long as that message lives and is
  // not changed.
  const CorrectionModelSetting& correction = setting.corrector().correction_model_setting();
  EXPECT_EQ(correction.correction_cost(), 1.5f);
  EXPECT_EQ(correction.characters(), "ab");
  EXPECT_FALSE(correction.latin_first_corrections());
  EXPECT_TRUE(correction.latin_second_corrections());
  EXPECT_EQ(correction.extra_correction_cost(), -2.0f);
  EXPECT_EQ(setting.first_swap_threshold(), -5.2f);
  EXPECT_EQ(setting.token_decoder().decoder_name(), "BFSTokenDecoder");
  EXPECT_TRUE(setting.token_decoder().require_separator_at_start());
  EXPECT_EQ(setting.script_model().label(), "latn");
  EXPECT_EQ(setting.script_model().distribution_a().component_b(), 0.25f);
  // Presence comes from the tag and its zero length alone, as no field inside distribution_b was
  // sent.
  EXPECT_TRUE(setting.script_model().has_distribution_b());
  EXPECT_EQ(setting.script_model().distribution_c().component_c(), 1.0f);
  const ModeTransitionParams& transition = setting.mode_transition();
  EXPECT_EQ(transition.int_value(), 4);
  ASSERT_EQ(transition.float_values_size(), 2);
  EXPECT_EQ(transition.float_values(1), 2.0f);
  EXPECT_EQ(transition.float_value_a(), 3.0f);
  EXPECT_EQ(transition.float_value_b(), 4.0f);
  ASSERT_EQ(transition.text_values_size(), 1);
  EXPECT_TRUE(transition.flag_a());
  EXPECT_TRUE(transition.flag_b());
  EXPECT_FALSE(setting.skip_code_point_start_test());
  EXPECT_TRUE(setting.single_source_ignores_compound_segments());
  EXPECT_TRUE(setting.viterbi_keep_top_nodes());
}

TEST(DecoderSettingTest, AbsentFieldsAreNotWrittenButPresentDefaultsAre) {
  DecoderSetting setting;
  setting.set_max_candidates(1024);           // Present at its default: still written.
  setting.set_max_completion_candidates(-1);  // A negative int32 takes ten bytes.
  // Asking for the mutable inner message makes both it and its parent present, without any value
  // being set.
  setting.mutable_script_model()->mutable_distribution_b();
  // The tag of field 31 as a varint is 31 * 8 + 0 = 248, which needs two bytes. Ten bytes for -1
  // follow, which gives the length of 12.
  const std::string minus_one("\xf8\x01\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 12);
  EXPECT_EQ(setting.SerializeAsString(),
            VarintField(24, 1024) + minus_one + LengthField(54, LengthField(3, "")));

  // Only distribution_b was set: distribution_a reads as its type's default instance.
  EXPECT_FALSE(setting.script_model().has_distribution_a());
  // The addresses are compared, not the contents: an absent sub-message must be read from the
  // shared default instance instead of being allocated.
  EXPECT_EQ(&setting.script_model().distribution_a(), &ScriptDistribution::default_instance());
}

TEST(DecoderSettingTest, RepeatedScalarsAreWrittenUnpackedAndReadInBothForms) {
  std::string packed_floats;
  for (float value : {1.0f, 2.5f, -3.0f}) {
    // The tag of field 2 fits in one byte, so dropping one character leaves just the float. A
    // packed field has a single tag and length in front of all its values, here 3 * 4 = 12 bytes.
    packed_floats += FloatField(2, value).substr(1);  // The four bytes without their tag.
  }
  const std::string unpacked = FloatField(2, 1.0f) + FloatField(2, 2.5f) + FloatField(2, -3.0f);

  ModeTransitionParams from_packed;
  ASSERT_TRUE(from_packed.ParseFromString(LengthField(2, packed_floats)));
  ASSERT_EQ(from_packed.float_values_size(), 3);
  EXPECT_EQ(from_packed.float_values(2), -3.0f);
  // The packed form is accepted on input but not kept: the output repeats the tag for each value,
  // which takes 3 * 5 = 15 bytes.
  EXPECT_EQ(from_packed.SerializeAsString(), unpacked);
  // The returned message is not needed, because the checks are made inside the helper.
  ParseCanonical<ModeTransitionParams>(unpacked);

  DecoderSetting languages;
  // Both values are below 128 and take one byte each, so the packed body is two bytes: 5 and
  // hexadecimal 1a, which is 26.
  ASSERT_TRUE(languages.ParseFromString(LengthField(1, "\x05\x1a")));
  ASSERT_EQ(languages.excluded_token_candidate_languages_size(), 2);
  EXPECT_EQ(languages.excluded_token_candidate_languages(1), 26);
  EXPECT_EQ(languages.SerializeAsString(), VarintField(1, 5) + VarintField(1, 26));
}

TEST(DecoderSettingTest, EnumValuesOutsideTheirRangeAreKeptAsUnrecognisedBytes) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Each row holds a value just outside its enum, and -1 covers the lower end. That one is a
  // ten-byte varint, which must be kept whole.
  const Case cases[] = {
      {"type 8", VarintField(1, 8)},
      {"type -1", VarintField(1, -1)},
      {"match type 2", VarintField(2, 2)},
      {"length unit 3", VarintField(9, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SubStateDecoderSetting sub;
    // Field 4 is an ordinary known field placed in front, to show that a refused enum value does
    // not stop the rest of the message from being read.
    ASSERT_TRUE(sub.ParseFromString(VarintField(4, 9) + c.bytes));
    // The first two rows refuse the type field itself. The other two never send it, so there the
    // unrecognised bytes carry the result.
    EXPECT_FALSE(sub.has_type());
    EXPECT_EQ(sub.type(), SubStateDecoderSetting::NO_SUB_STATE_DECODER);
    EXPECT_EQ(sub.unknown_fields(), c.bytes);
    // Unrecognised bytes are written after the known fields, so field 4 comes first even when the
    // refused field is number 1.
    EXPECT_EQ(sub.SerializeAsString(), VarintField(4, 9) + c.bytes);
  }

  DecoderSetting setting;
  // The fields arrive in descending order on purpose: unrecognised bytes keep their order of
  // arrival and are not sorted by number.
  ASSERT_TRUE(setting.ParseFromString(VarintField(49, 2) + VarintField(48, 5)));
  EXPECT_FALSE(setting.has_second_candidate_highlight());
  EXPECT_FALSE(setting.has_composition_source());
  EXPECT_EQ(setting.SerializeAsString(), VarintField(49, 2) + VarintField(48, 5));
}

}  // namespace
}  // namespace i18n_input::engine::hmm::proto
