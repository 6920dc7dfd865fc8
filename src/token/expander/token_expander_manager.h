// Holds, for one owner and user, the expanders that the token expander setting names, grouped by
// their type, and chains those of the types that a caller asks for into one merging iterator.
// The token decoders take one over the primary and secondary decoding types; the key generator
// one for each of the types it needs.
//
//   TokenExpanderManager manager(data_manager, setting_manager, owner_id, user_id);
//   manager.RefreshData();   // after construction, and whenever data or settings may have changed
//   auto it = manager.NewIterator({proto::TokenExpanderMetaData::PRIMARY_DECODING_EXPANDER});
//
// Every reload releases the expanders held before, so iterators taken before a refresh must be
// released and taken again after it. The manager and its iterators take no lock: one thread at a
// time, their owner's, uses them.
#ifndef KEYLATTICE_TOKEN_EXPANDER_TOKEN_EXPANDER_MANAGER_H_
#define KEYLATTICE_TOKEN_EXPANDER_TOKEN_EXPANDER_MANAGER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/data_holder.h"
#include "config/data_manager_interface.h"
#include "config/setting_client.h"
#include "config/setting_manager_interface.h"
#include "token/expander/token_expander_interface.h"
#include "token/token_value.h"

namespace i18n_input::engine::hmm {

class TokenExpanderManager : public SettingDelegate {
 public:
  // Runs member iterators one after another over a token. It starts from the source alone with
  // score 0.0; each member replaces every token it accepts by that token's expansions, adding the
  // expansion's score, and carries the others through. Results come in token order (language,
  // id, flag); a token reached twice keeps its larger score.
  //
  // The iterator holds no reference to the expanders: it must not outlive the manager's next
  // reload.
  class ManagerIterator : public TokenExpanderInterface::Iterator {
   public:
    explicit ManagerIterator(std::vector<TokenExpanderInterface::IteratorPtr> members);

    // Always true: with no member, or none that accepts, the result is the source itself.
    bool Expand(const TokenValue& source) override;
    // Copies all four fields of the current token.
    bool GetValue(TokenValue* target, float* score) override;
    void Next() override;
    bool Done() override { return position_ >= results_.size(); }

   private:
    using Scored = std::pair<TokenValue, float>;

    // One pass of `member` over the results of the passes before.
    void ApplyMember(TokenExpanderInterface::Iterator* member);

    std::vector<TokenExpanderInterface::IteratorPtr> members_;
    // Kept in token order; `working_` holds the previous pass's results during a pass. Both keep
    // their capacity from one token to the next.
    std::vector<Scored> results_;
    std::vector<Scored> working_;
    size_t position_ = 0;
  };

  // Watches the token expander setting for the owner and the user; loads nothing yet. Both
  // managers are borrowed and must outlive this one.
  TokenExpanderManager(DataManagerInterface* data_manager, SettingManagerInterface* setting_manager,
                       const std::string& owner_id, const std::string& user_id);
  ~TokenExpanderManager() override;
  TokenExpanderManager(const TokenExpanderManager&) = delete;
  TokenExpanderManager& operator=(const TokenExpanderManager&) = delete;

  // Reloads from the new value; the type is the one watched.
  void OnSettingChanged(SettingType type, const std::string& value) override;

  // Reloads when the setting changed, or when a held expander was withdrawn from the data
  // manager while the setting still has a value.
  void RefreshData();
  // Switches to `user_id`'s setting, then reloads as `RefreshData` does.
  void ResetUserId(const std::string& user_id);

  // Chains the expanders of `types` in the order given, each type's in the setting's order. A
  // type given twice is chained twice. Never null.
  ReleasedPtr<ManagerIterator> NewIterator(const std::vector<int32_t>& types) const;

 private:
  using ExpanderRef = DataRef<TokenExpanderInterface>;

  void ReloadFromSetting(const std::string& value);
  void ReloadIfWithdrawn();

  DataManagerInterface* const data_manager_;
  // Expander type -> one counted reference for each time the setting names an expander.
  std::map<int32_t, std::vector<ExpanderRef>> expanders_;
  SettingClient setting_client_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_EXPANDER_TOKEN_EXPANDER_MANAGER_H_
