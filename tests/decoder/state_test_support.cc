/*
 * Builds the worlds that the state tests run in: a real generation model over enrolled
 * dictionaries, with a state decoder on a token lattice filled by hand. A test's own words are
 * turned into a static dictionary image in memory and enrolled before the model refreshes its
 * data. Tokens are then added, a setting applied and a pass run from a vertex, after which states
 * and the tokens behind them are read back as text. A separate lattice of states serves as its own
 * text provider, for code that only reads states.
 */
#include "tests/decoder/state_test_support.h"

#include <cstring>
#include <utility>

#include "base/log_sink.h"
#include "config/setting_type.h"
#include "dictionary/static_dictionary_builder.h"
#include "proto/data.pb.h"
#include "proto/setting.pb.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"

namespace i18n_input::engine::hmm::testing {
namespace {

// Names the image both where it is added and in the setting that lists it; the two must agree for
// the dictionary to be found.
constexpr char kOwnWordsId[] = "state_test_words";

// Empty input, or a failed resize, skips the copy.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  if (!bytes.empty() && chunk.Resize(bytes.size())) {
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

// A static dictionary of the words.
MemoryChunk OwnDictionaryImage(const LanguageFixture& fixture,
                               const std::vector<StateTestWord>& words) {
  // The entries view their keys.
  std::vector<std::string> keys;
  // All keys are stored before any entry views one, since growing this vector later could move the
  // strings and leave the views dangling.
  for (const StateTestWord& word : words) keys.push_back(fixture.KeyOf(word.tokens));
  std::vector<DictionaryBuilderInterface::Entry> entries;
  for (size_t i = 0; i < words.size(); ++i) {
    const StateTestWord& word = words[i];
    DictionaryBuilderInterface::Entry& entry = entries.emplace_back();
    entry.key = keys[i];
    entry.value = word.text;
    entry.payload = ChunkOf(std::string(1, static_cast<char>(word.score_index)));
    // The score index takes the lowest byte and the flags start at bit 32. Index 5 with flags 2
    // gives the bytes 5 0 0 0 2 0 0 0.
    const uint64_t value = uint64_t{word.score_index} | uint64_t{word.flags} << 32;
    std::string bytes(8, '\0');
    // Shifting writes the lowest byte first whatever the byte order of the host.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    entry.value_data = ChunkOf(bytes);
  }
  DictionaryBuilderInterface::Options options;
  options.key_trie_options.trie_type = "MarisaTrie";
  options.value_trie_options.trie_type = "MarisaTrie";
  std::unique_ptr<DictionaryInterface> dictionary;
  {
    const ScopedLogCapture quiet;  // the builder reports what it built
    dictionary = StaticDictionaryBuilder().Build(options, &entries);
  }
  MemoryChunk image;
  MemoryChunkStoragePersister writer(&image);
  // A failed build, save or close yields an empty chunk instead of a partial image.
  if (dictionary == nullptr || !dictionary->Save(&writer) || !writer.Close()) return {};
  return image;
}

}  // namespace

void EnrollOwnWords(const LanguageFixture& fixture, const std::vector<StateTestWord>& words,
                    DecoderWorld* world) {
  world->data_manager().AddData(kOwnWordsId, DataEnrollment(proto::DataInfo::STATIC_DICTIONARY,
                                                            OwnDictionaryImage(fixture, words)));
  proto::DictionaryDataSetting members;
  proto::DictionaryDataSetting::Item* item = members.add_item();
  item->set_kind(proto::DictionaryDataSetting::Item::MAIN_DICTIONARY);
  item->set_data_id(kOwnWordsId);
  // The model is constructed with this same setting type, which is how it comes to read this list.
  world->SetSetting(kDictionaryDataSettingType, members.SerializeAsString());
}

proto::DecoderSetting StateSetting(const std::vector<int>& sub_decoder_types,
                                   int states_per_vertex) {
  proto::DecoderSetting setting;
  setting.set_apply_to_decoders(true);
  setting.set_max_state_edges_per_vertex(states_per_vertex);
  for (int type : sub_decoder_types) {
    setting.add_sub_state_decoder()->set_type(
        static_cast<proto::SubStateDecoderSetting::SubStateDecoderType>(type));
  }
  return setting;
}

// The tracker and the decoder keep to this object's own members, so the decoder is declared last
// and destroyed first. Words are enrolled ahead of RefreshData, and a null `words` leaves just the
// fixture's enrolment.
StateTestWorld::StateTestWorld(LanguageFixture fixture, const std::vector<StateTestWord>* words)
    : fixture_(std::move(fixture)), tracker_(&tokens_) {
  world_.Enroll(fixture_);
  if (words != nullptr) EnrollOwnWords(fixture_, *words, &world_);
  model_ = std::make_unique<GenerationModel>(&world_.data_manager(), &world_.setting_manager(),
                                             DecoderWorld::kOwner, DecoderWorld::kUser,
                                             kDictionaryDataSettingType);
  model_->RefreshData();
  tokens_.set_edge_limit(32);
  to_end_.Reset(32);
  decoder_ = std::make_unique<StateDecoder>(&tokens_, model_.get(), nullptr, &separators_, nullptr,
                                            &tracker_, &from_start_, &to_end_);
}

StateTestWorld::~StateTestWorld() = default;

TokenEdge StateTestWorld::MakeToken(int start, int end, const std::string& token,
                                    float score) const {
  TokenEdge edge;
  edge.start = static_cast<int16_t>(start);
  edge.end = static_cast<int16_t>(end);
  edge.score = score;
  edge.output.id = fixture_.TokenId(token);
  edge.output.language = static_cast<int16_t>(fixture_.language);
  edge.output.text = fixture_.TokenKey(token);
  edge.source = edge.output;
  edge.path_length = 1;
  return edge;
}

// Reads back the last edge at `end` as the one just added; the const_cast lets a test alter it in
// place before a pass.
TokenEdge& StateTestWorld::AddToken(int start, int end, const std::string& token, float score) {
  AddTokenEdge(MakeToken(start, end, token, score));
  const uint32_t count = tokens_.GetEdgeCount(end);
  return const_cast<TokenEdge&>(*tokens_.GetEdge(end, count - 1));
}

void StateTestWorld::AddTokenEdge(const TokenEdge& edge) { tokens_.AddEdge(edge); }

void StateTestWorld::Apply(const proto::DecoderSetting& setting) {
  decoder_->ApplyDecoderSetting(setting);
}

// Both recorders are cut back to `vertex` before decoding, so that nothing recorded for the
// earlier lattice is left beyond it. The post-pass runs last, on the states just decoded.
int StateTestWorld::Pass(int vertex) {
  from_start_.Truncate(vertex);
  to_end_.Truncate(vertex);
  decoder_->DecodeFrom(vertex);
  int changed = 0;
  decoder_->FinishDecoding(vertex, &changed);
  return changed;
}

std::vector<std::string> StateTestWorld::StatesAt(int vertex) {
  std::vector<std::string> out;
  for (const DecodingState& state : states().GetEdges(vertex)) {
    std::string text;
    if (!state.GetOutputString(&text)) text = "?";
    out.push_back(std::to_string(state.start) + "-" + std::to_string(state.end) + " " + text);
  }
  return out;
}

std::vector<std::string> StateTestWorld::TokensOf(const DecodingState& state) const {
  std::vector<std::string> out;
  // The iterator walks from the state's end back to its start, so each name is inserted in front.
  // An id that the fixture doesn't list shows as "?".
  for (LatticePathIterator<TokenEdge> it = decoder_->GetPathIterator(state); !it.Done();
       it.Next()) {
    std::string text = "?";
    for (const auto& [token, id] : fixture_.token_ids) {
      if (id == it.edge().output.id) text = token;
    }
    out.insert(out.begin(), text);
  }
  return out;
}

TextStateLattice::TextStateLattice(int states_per_vertex) {
  lattice_.set_edge_limit(states_per_vertex);
}

// The id is the index that the text is about to take, so it must be read before the push: the
// first state gets 0. The state points back to this object, which has to outlive it and stay at
// its address.
DecodingState TextStateLattice::Loose(int start, int end, const std::string& text) {
  DecodingState state;
  state.id = texts_.size();
  state.provider = this;
  state.start = static_cast<int16_t>(start);
  state.end = static_cast<int16_t>(end);
  texts_.push_back(text);
  return state;
}

void TextStateLattice::Add(int start, int end, const std::string& text, float score) {
  DecodingState state = Loose(start, end, text);
  state.score = score;
  lattice_.AddEdge(state);
}

const DecodingState& TextStateLattice::At(int end, int index) const {
  return *lattice_.GetEdge(end, index);
}

// When no state at `end` begins at `start`, the first state at `end` is returned instead, so at
// least one state must end there.
const DecodingState& TextStateLattice::Find(int start, int end) const {
  for (const DecodingState& state : lattice_.GetEdges(end)) {
    if (state.start == start) return state;
  }
  return At(end);
}

// Fails without touching `out` for the "?" marker and for ids beyond the stored texts.
bool TextStateLattice::GetOutputString(const DecodingState& state, std::string* out) {
  if (state.id >= texts_.size() || texts_[state.id] == "?") return false;
  *out = texts_[state.id];
  return true;
}

bool TextStateLattice::GetOutputKey(const DecodingState&, uint16_t*) { return false; }
int TextStateLattice::GetDataSourceIndex(const DecodingState&) { return -1; }
int TextStateLattice::GetStateType(const DecodingState&) { return kDictionaryStateType; }

}  // namespace i18n_input::engine::hmm::testing
