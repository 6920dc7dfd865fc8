// The generation model: the dictionaries that one dictionary-data setting lists, presented as a
// single source of words and tokens. Each member dictionary plays one role (`MemberKind`): a main
// dictionary gives a word its entry and value scores and attributes, a secondary dictionary a
// second score, a user dictionary a user score whose weight follows how much the user has typed,
// and a plain dictionary only the word and its flags. A `WordScoreInterpolator` per user
// dictionary mixes the three scores of a word into one.
//
// The engine builds the model empty and fills it through `RefreshData`: the setting client then
// delivers the dictionary-data setting (the members) and the generation-model setting (the
// per-dictionary parameters). A new dictionary-data setting replaces every member, so iterators
// must be released before a refresh or a user change.
#ifndef KEYLATTICE_MODEL_GENERATION_GENERATION_MODEL_H_
#define KEYLATTICE_MODEL_GENERATION_GENERATION_MODEL_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/data_holder.h"
#include "config/data_manager_interface.h"
#include "config/setting_client.h"
#include "config/setting_manager_interface.h"
#include "config/setting_type.h"
#include "model/generation/generation_model_interface.h"
#include "model/generation/word_score_interpolator.h"
#include "proto/setting.pb.h"
#include "storage/score_quantizer.h"

namespace i18n_input::engine::hmm {

class DictionaryInterface;

class GenerationModel : public GenerationModelInterface, public SettingDelegate {
 public:
  // The role of a member; the values of the dictionary-data setting. Other values act as kPlain.
  enum MemberKind : uint32_t {
    kPlain = 0,
    kMain = 1,
    kUser = 2,
    kSecondary = 3,
  };

  using DictionarySetting = proto::GenerationModelSetting::DictionarySetting;

  class DFSMergerIterator;
  class BFSMergerIterator;
  template <typename MemberSet>
  class ManagerIteratorBase;
  class DFSManagerIterator;
  class ExactMatchValueIterator;
  class TokenIteratorImpl;
  template <typename Inner>
  class WordIteratorImpl;
  class BFSIteratorImpl;

  // Empty until the first refresh. The managers are borrowed and must outlive the model.
  // `dictionary_data_type` is the setting type of the member list.
  GenerationModel(DataManagerInterface* data_manager, SettingManagerInterface* setting_manager,
                  std::string owner_id, std::string user_id, SettingType dictionary_data_type);
  ~GenerationModel() override;
  GenerationModel(const GenerationModel&) = delete;
  GenerationModel& operator=(const GenerationModel&) = delete;

  TokenIteratorPtr NewTokenIterator(uint32_t match_type) const override;
  WordIteratorPtr NewWordIterator(bool prefix) const override;
  BFSIteratorPtr NewBFSIterator(const TrieInterface::BFSIteratorOptions& options) const override;
  BFSIteratorPtr NewBFSValueIterator(
      const TrieInterface::BFSIteratorOptions& options) const override;
  bool GetTokenIdsById(uint64_t id, std::vector<uint32_t>* token_ids) const override;
  bool GetValueById(uint64_t id, std::string* value) const override;
  bool GetFingerprintById(uint64_t id, uint16_t* fingerprint) const override;
  bool GetValueIdById(uint64_t id, uint32_t* value_id) const override;
  uint32_t GetNumDictionaries() const override { return static_cast<uint32_t>(members_.size()); }
  bool GetDictionaryDataId(int32_t index, std::string* data_id) const override;
  uint32_t GetDictionaryIndex(const std::string& data_id) const override;

  // The generation-model setting for its type, the member list for every other type.
  void OnSettingChanged(SettingType type, const std::string& value) override;

  // Reads changed settings, fetches the members again when one was withdrawn or a listed
  // dictionary that was missing has been enrolled since, and recomputes the user-dictionary
  // weights.
  void RefreshData();
  // The same for another user.
  void ResetUserId(const std::string& user_id);
  // Sets every interpolator's count to the user dictionaries' total count and each user
  // dictionary's weight to its share of it.
  void UpdateUserDictionaryWeights();

  // What the iterators read. A member index past the members gives null or kPlain.
  const DictionaryInterface* GetDictionary(uint64_t index) const;
  uint32_t GetKind(uint64_t index) const;
  // The interpolator of a record's `user_dictionary_index`; the shared one for -1.
  const WordScoreInterpolator& GetInterpolator(int32_t user_dictionary_index) const;
  // The member's dictionary setting; null when the model has none for its data id.
  const DictionarySetting* GetDictionarySetting(uint64_t index) const;
  const ScoreQuantizer& quantizer() const { return quantizer_; }
  uint32_t user_word_attribute() const { return user_word_attribute_; }

 private:
  struct Member {
    std::string data_id;
    DataRef<DictionaryInterface> dictionary;
    uint32_t kind = kPlain;
    // Into `interpolators_`; 0 for every member that is not a user dictionary.
    uint32_t interpolator = 0;
  };

  void ApplyDictionaryDataSetting(const std::string& value);
  void ApplyGenerationModelSetting(const std::string& value);
  void ReleaseMembers();
  void RebuildInterpolators();
  void ApplySmoothing();
  void ApplyRates();
  void RefetchStaleMembers();
  const DictionaryInterface* MemberOfId(uint64_t id) const;

  const ScoreQuantizer quantizer_;
  DataManagerInterface* const data_manager_;
  const SettingType dictionary_data_type_;
  std::unique_ptr<SettingClient> setting_client_;
  std::vector<Member> members_;
  // Listed ids that the data manager could not deliver when the members were last fetched.
  std::vector<std::string> missing_ids_;
  // Element 0 serves every member that is not a user dictionary.
  std::vector<WordScoreInterpolator> interpolators_;
  // A data id named twice maps to its last member.
  std::map<std::string, uint32_t> member_indices_;
  std::map<std::string, DictionarySetting> dictionary_settings_;
  uint32_t user_word_attribute_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_MODEL_GENERATION_GENERATION_MODEL_H_
