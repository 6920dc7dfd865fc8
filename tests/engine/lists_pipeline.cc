/*
 * Wires the token decoder, state decoder, Viterbi search and list builders together for tests and
 * drives them as input arrives. The constructor creates the parts in dependency order, because
 * they are handed raw pointers to one another. New input is decoded into tokens, then states, then
 * a Viterbi search, and the composition is rebuilt last. Each stage starts at the first vertex
 * that changed, and viterbi_start_vertex_ carries the point from which the search is out of date
 * between calls. The candidate and prediction lists share the same lattices but are not filled
 * here.
 */
#include "tests/engine/lists_pipeline.h"

#include <algorithm>

#include "config/setting_type.h"
#include "proto/setting.pb.h"
#include "tests/support/engine_fixtures.h"

namespace i18n_input::engine::hmm::testing {

// Starts from the shared base setting, so a change there reaches the users of this one too. The
// sub state decoder is appended, so any that the base already has stay ahead of it.
proto::DecoderSetting PinyinListSetting() {
  proto::DecoderSetting setting = BaseEngineSetting();
  setting.set_max_multi_token_candidates(1);
  setting.add_sub_state_decoder()->set_type(proto::SubStateDecoderSetting::DICTIONARY_DECODER);
  return setting;
}

// The models keep using the managers of the world, and the decoders use the fixture's token
// dictionary through a raw pointer, so both world and fixture have to outlive the pipeline.
ListsPipeline::ListsPipeline(const LanguageFixture& fixture, DecoderWorld* world,
                             const proto::DecoderSetting& setting, const std::string& token_decoder)
    : setting_(setting), tokens_(token_decoder) {
  // This setting has to be stored before prediction_model_ is refreshed below, since that model
  // reads its dictionaries under this type. It is written into the world itself, so anything else
  // that uses the same world sees it too.
  proto::DictionaryDataSetting members;
  proto::DictionaryDataSetting::Item* item = members.add_item();
  item->set_kind(proto::DictionaryDataSetting::Item::MAIN_DICTIONARY);
  item->set_data_id(fixture.dictionary_id());
  world->SetSetting(kCompletionDictionaryDataSettingType, members.SerializeAsString());
  model_ = std::make_unique<GenerationModel>(&world->data_manager(), &world->setting_manager(),
                                             DecoderWorld::kOwner, DecoderWorld::kUser,
                                             kDictionaryDataSettingType);
  model_->RefreshData();
  prediction_model_ = std::make_unique<GenerationModel>(
      &world->data_manager(), &world->setting_manager(), DecoderWorld::kOwner, DecoderWorld::kUser,
      kCompletionDictionaryDataSettingType);
  prediction_model_->RefreshData();
  language_model_ = world->data_manager().GetLanguageModel(fixture.language_model_id());

  tokens_.Apply(setting_);
  tokens_.decoder().SetTokenDictionary(fixture.token_dictionary.get());
  tokens_.decoder().SetConfidentPathTracker(&tokens_.tracker());
  // The state decoder, the token builder and the token candidate list all get this one pointer, so
  // they see the lattice that typing updates.
  const TokenLattice* token_lattice = &tokens_.decoder().token_lattice();

  delegate_.ApplyDecoderSetting(setting_);
  // The delegate gets a bare pointer; the language_model_ member is what holds on to the model.
  delegate_.SetLanguageModel(language_model_.get());
  lib::viterbi::ViterbiDecoderOptions options;
  options.maximum_vertex = setting_.max_input_vertices();
  options.nbest_size = setting_.viterbi_nodes_per_vertex();
  options.transition_bonus = setting_.transition_score_offset();
  options.pruning_threshold = setting_.viterbi_prune_margin();
  options.keep_nbest = setting_.viterbi_keep_top_nodes();
  viterbi_.Init(options, &delegate_);
  state_to_end_.Reset(setting_.max_state_edges_per_vertex());

  state_decoder_ = std::make_unique<StateDecoder>(
      token_lattice, model_.get(), prediction_model_.get(), &tokens_.separators(), &viterbi_,
      &tokens_.tracker(), &from_start_, &state_to_end_);
  tracker_ = std::make_unique<StateLatticeTracker>(&state_decoder_->state_lattice());
  token_builder_ = std::make_unique<TokenBuilder>(
      &tokens_.input().lattice(), token_lattice, &tokens_.decoder(), state_decoder_.get(),
      &tokens_.tracker(), fixture.token_dictionary.get());
  // The state decoder and the token builder need each other. The builder takes the decoder in its
  // constructor, so the decoder is created first and learns of the builder here.
  state_decoder_->set_token_builder(token_builder_.get());
  segment_builder_ = std::make_unique<SegmentBuilder>(tracker_.get(), token_builder_.get());
  filter_ = std::make_unique<StateCompatibleFilter>(tracker_.get());
  candidates_ = std::make_unique<CandidateList>(&state_decoder_->state_lattice(), &state_to_end_,
                                                filter_.get(), &viterbi_, token_builder_.get(),
                                                segment_builder_.get());
  token_strings_ = std::make_unique<TokenStringProvider>(&tokens_.decoder());
  token_candidates_ =
      std::make_unique<TokenCandidateList>(token_lattice, &tokens_.decoder(), token_strings_.get(),
                                           &tokens_.first(), &composition_score_);
  composition_ = std::make_unique<CompositionManager>(
      &tokens_.input().lattice(), &state_decoder_->state_lattice(), &viterbi_, tracker_.get(),
      segment_builder_.get(), &composition_score_);
  predictions_ = std::make_unique<PredictionCandidateList>(&tokens_.input().lattice(), &viterbi_,
                                                           prediction_model_.get(),
                                                           &tokens_.separators(), &from_start_);

  state_decoder_->SetTokenDictionary(fixture.token_dictionary.get());
  state_decoder_->ApplyDecoderSetting(setting_);
  // This is the same limit that state_to_end_ was reset with above; change the two together.
  tracker_->Reset(setting_.max_state_edges_per_vertex());
  candidates_->ApplySetting(setting_);
  predictions_->ApplySetting(setting_);
}

ListsPipeline::~ListsPipeline() = default;

int ListsPipeline::Type(const std::vector<std::string>& keys, float score) {
  std::vector<ScoredInput> inputs;
  for (const std::string& key : keys) inputs.push_back({key, score});
  const int v = tokens_.input().Append(inputs, kKeyedInput);
  tokens_.first().Truncate(v);
  // The token decoder's answer, not v, decides where the states start again.
  DecodeStatesFrom(tokens_.decoder().DecodeFrom(v));
  return v;
}

// Each character gets its own append and full decoding pass, so "ni" runs two passes, as in live
// typing. The string is split by byte, so a multi-byte UTF-8 character would not arrive as one
// key.
void ListsPipeline::TypeEach(const std::string& keys) {
  for (const char key : keys) Type({std::string(1, key)});
}

// Adds an edge over one new vertex at the end: with the last vertex at 5, the edge runs from 5 to
// 6. A refused edge returns its negative value before anything is cut or decoded again.
int ListsPipeline::AddEdge(const std::string& text, uint32_t input_type) {
  const int last = tokens_.input().lattice().GetLastVertex();
  const int v = tokens_.input().AddInputEdge(last, last + 1, {text, 0.0f}, input_type);
  if (v < 0) return v;
  tokens_.first().Truncate(v);
  DecodeStatesFrom(tokens_.decoder().DecodeFrom(v));
  return v;
}

void ListsPipeline::DecodeStatesFrom(int vertex) {
  // Both tables are shared with the state decoder, so entries that belong to replaced states have
  // to go before it runs.
  from_start_.Truncate(vertex);
  state_to_end_.Truncate(vertex);
  state_decoder_->DecodeFrom(vertex);
  UpdateCompositions(vertex);
  // Finishing runs after the first search and may change states again. It then reports a vertex,
  // and the search and composition are redone from there; kNoVertex means the first result stands.
  int changed = lib::lattice::kNoVertex;
  state_decoder_->FinishDecoding(vertex, &changed);
  if (changed != lib::lattice::kNoVertex) UpdateCompositions(changed);
}

void ListsPipeline::UpdateCompositions(int vertex) {
  const int last = state_lattice().GetLastVertex();
  // Starts at whichever is earlier, the changed vertex or the first one not yet searched. The
  // lower bound is 1 because no state ends at vertex 0.
  int from = std::max(std::min(vertex, viterbi_start_vertex_), 1);
  RunViterbi(from, last);
  viterbi_start_vertex_ = last + 1;
  composition_->Reset();
}

// Up to the end of the tracked range, only tracked states are fed, which holds the search to them.
// Beyond it, states come from the lattice. With a tracked end of 5, a state over 5-7 is fed, while
// one over 4-7 needs admit_states_before_range and a compatible answer from the filter.
void ListsPipeline::RunViterbi(int from, int to) {
  if (to < from) return;
  viterbi_.Truncate(from);
  const int tracked_end = tracker_->GetRange().end;
  std::vector<const DecodingState*> tracked;
  for (int v = from; v <= tracked_end; ++v) {
    tracked.clear();
    tracker_->GetStatesAt(v, &tracked);
    for (const DecodingState* state : tracked) {
      if (state->feeds_viterbi()) viterbi_.Decode(state->start, state->end, state);
    }
  }
  for (int v = std::max(tracked_end + 1, from); v <= to; ++v) {
    // Counts only states handed to the search, so skipped ones do not use up the limit. Once it is
    // reached, later edges at this vertex are ignored, so the lattice's edge order matters.
    int fed = 0;
    for (const DecodingState& state : state_lattice().GetEdges(v)) {
      if (fed >= setting_.max_viterbi_states_per_vertex()) break;
      if (!state.feeds_viterbi()) continue;
      if (state.start >= tracked_end ||
          (setting_.admit_states_before_range() && filter_->IsCompatible(state))) {
        viterbi_.Decode(state.start, state.end, &state);
        ++fed;
      }
    }
  }
  viterbi_.FinalizeNodeTables(to);
}

// Cuts every stage back to the vertex without decoding again; the next Type or AddEdge runs the
// search and rebuilds the composition.
void ListsPipeline::ResetToVertex(int vertex) {
  predictions_->Clear();
  composition_->Clear();
  tokens_.input().Truncate(vertex);
  // Even for vertex 0 the separator table is never shortened below 1.
  separators().Shorten(std::max(vertex, 1));
  tokens_.first().Truncate(vertex);
  tokens_.decoder().Truncate(vertex);
  state_decoder_->Truncate(vertex);
  from_start_.Truncate(vertex);
  state_to_end_.Truncate(vertex);
  viterbi_.Truncate(vertex);
  candidates_->Clear();
  filter_->Reset();
  tracker_->Truncate(vertex);
  tokens_.tracker().Truncate(vertex);
  // Makes the next search begin no later than the cut. After five keys the value is 6; a reset to
  // 3 lowers it to 3, so a change at vertex 4 searches from 3.
  viterbi_start_vertex_ = std::min(viterbi_start_vertex_, vertex);
}

std::vector<std::string> ListsPipeline::CompositionTexts() const {
  std::vector<std::string> texts;
  for (const Segment& segment : composition_->segments()) {
    // Input that cannot be converted is shown in brackets, so a bare x reads "[x]". Only the first
    // token is used, and such a segment must have one.
    texts.push_back(segment.convertible ? segment.converted_string
                                        : "[" + segment.tokens.front().GetInputString(false) + "]");
  }
  return texts;
}

}  // namespace i18n_input::engine::hmm::testing
