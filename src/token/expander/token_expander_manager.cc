/*
 * Turns a setting's list of data ids into expanders grouped by type, and chains the requested
 * types into one iterator. NewIterator collects the member iterators; Expand then starts with the
 * source alone and passes the whole set through one member after another, so each works on the
 * output of the one before. The sets stay sorted by token with no token twice, which the binary
 * search relies on. A changed setting or a withdrawn expander leads to a rebuild of the whole
 * list.
 */
#include "token/expander/token_expander_manager.h"

#include <algorithm>

#include "base/logging.h"
#include "proto/token_expander_metadata.pb.h"
#include "token/out_of_memory.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr SettingType kWatchedTypes[] = {kTokenExpanderIdsSettingType};

using Scored = std::pair<TokenValue, float>;

// Where `token` is or would go in `set`, which is in token order.
std::vector<Scored>::iterator Position(std::vector<Scored>* set, const TokenValue& token) {
  return std::lower_bound(
      set->begin(), set->end(), token,
      [](const Scored& entry, const TokenValue& key) { return entry.first < key; });
}

// Adds an expansion; a token already there keeps the larger score.
void InsertExpansion(std::vector<Scored>* set, const TokenValue& token, float score) {
  const auto position = Position(set, token);
  if (position != set->end() && position->first == token) {
    // Scores are 0.0 or negative, so the larger one is the cheaper way to the token: -1.5 and -0.7
    // leave -0.7.
    position->second = std::max(position->second, score);
  } else {
    set->emplace(position, token, score);
  }
}

// Carries a token through a pass; a token already there keeps its score.
void InsertCarried(std::vector<Scored>* set, Scored&& entry) {
  const auto position = Position(set, entry.first);
  if (position == set->end() || !(position->first == entry.first)) {
    set->insert(position, std::move(entry));
  }
}

}  // namespace

TokenExpanderManager::ManagerIterator::ManagerIterator(
    std::vector<TokenExpanderInterface::IteratorPtr> members)
    : members_(std::move(members)) {}

bool TokenExpanderManager::ManagerIterator::Expand(const TokenValue& source) {
  position_ = 0;
  const bool expanded = UnlessOutOfMemory(false, [&] {
    results_.clear();
    // The source starts at 0.0, so with no members the result is the source itself.
    results_.emplace_back(source, 0.0f);
    for (const TokenExpanderInterface::IteratorPtr& member : members_) ApplyMember(member.get());
    return true;
  });
  // Running out of memory shows as an empty result and not as false: the return value is true
  // either way, and Done then holds at once.
  if (!expanded) {
    results_.clear();
    working_.clear();
  }
  return true;
}

// If the set is A at 0.0 and the member gives B at -1.0 and C at -2.0, A is gone afterwards unless
// the member gives it too. If the next member refuses B and expands C to B at -0.5, B is carried
// at -1.0, the sum through C is -2.5, and -1.0 stays. An accepted token with no expansions drops
// out.
void TokenExpanderManager::ManagerIterator::ApplyMember(TokenExpanderInterface::Iterator* member) {
  // Input and output need separate vectors, since inserting into the one being walked would
  // invalidate the loop.
  working_.swap(results_);
  results_.clear();
  // One blank token serves the whole pass, and members write only the fields that their kind
  // fills. Nothing passes from one value to the next: only an identity writes a text or a flag,
  // and only a lone token can have either, since every other expansion starts from the blank.
  TokenValue expansion;
  float expansion_score = 0.0f;
  for (Scored& entry : working_) {
    if (!member->Expand(entry.first)) {
      InsertCarried(&results_, std::move(entry));
      continue;
    }
    for (; !member->Done(); member->Next()) {
      if (member->GetValue(&expansion, &expansion_score)) {
        InsertExpansion(&results_, expansion, entry.second + expansion_score);
      }
    }
  }
  working_.clear();
}

bool TokenExpanderManager::ManagerIterator::GetValue(TokenValue* target, float* score) {
  if (Done()) return false;
  const Scored& current = results_[position_];
  // The copy can run out of memory; it comes before the score, so a failure leaves *score
  // unwritten.
  if (target != nullptr && !UnlessOutOfMemory(false, [&] {
        *target = current.first;
        return true;
      })) {
    return false;
  }
  if (score != nullptr) *score = current.second;
  return true;
}

void TokenExpanderManager::ManagerIterator::Next() {
  if (!Done()) ++position_;
}

TokenExpanderManager::TokenExpanderManager(DataManagerInterface* data_manager,
                                           SettingManagerInterface* setting_manager,
                                           const std::string& owner_id, const std::string& user_id)
    : data_manager_(data_manager),
      setting_client_(setting_manager, owner_id, user_id, kWatchedTypes, this) {}

TokenExpanderManager::~TokenExpanderManager() {
  // The references go before the setting client.
  expanders_.clear();
}

// The type needs no check, since kWatchedTypes holds a single entry.
void TokenExpanderManager::OnSettingChanged(SettingType /*type*/, const std::string& value) {
  ReloadFromSetting(value);
}

void TokenExpanderManager::RefreshData() {
  setting_client_.Refresh();
  // Runs after the refresh and catches a list whose setting is unchanged but whose expanders were
  // withdrawn.
  ReloadIfWithdrawn();
}

void TokenExpanderManager::ResetUserId(const std::string& user_id) {
  setting_client_.ChangeUser(user_id);
  ReloadIfWithdrawn();
}

void TokenExpanderManager::ReloadFromSetting(const std::string& value) {
  // Dropped before parsing, so a value that does not parse leaves no expanders.
  expanders_.clear();
  const bool loaded = UnlessOutOfMemory(false, [&] {
    std::vector<std::string> ids;
    if (!ParseDataIdList(value, &ids)) {
      LOG(ERROR) << "Parse token expansion setting failed.";
      return true;
    }
    for (const std::string& id : ids) {
      ExpanderRef expander = data_manager_->GetTokenExpander(id);
      if (!expander) {
        LOG(ERROR) << "Could not find token expander interface with id " << id;
        continue;
      }
      const int32_t type = expander->GetType();
      if (type == proto::TokenExpanderMetaData::NO_EXPANDER_TYPE) {
        LOG(ERROR) << "The type of token expander " << id << "is invalid.";
        continue;
      }
      // Ids a, b, c of types 2, 1, 2 are filed as a, c under 2 and b under 1, so within a type the
      // setting's order is the chain order.
      expanders_[type].push_back(std::move(expander));
    }
    return true;
  });
  // Half a list would chain other expanders than the setting asks for.
  if (!loaded) expanders_.clear();
}

void TokenExpanderManager::ReloadIfWithdrawn() {
  const bool withdrawn = std::any_of(expanders_.begin(), expanders_.end(), [](const auto& entry) {
    return std::any_of(entry.second.begin(), entry.second.end(),
                       [](const ExpanderRef& expander) { return expander.withdrawn(); });
  });
  if (!withdrawn) return;
  const std::string* value = setting_client_.GetSetting(kTokenExpanderIdsSettingType);
  if (value != nullptr) ReloadFromSetting(*value);
}

ReleasedPtr<TokenExpanderManager::ManagerIterator> TokenExpanderManager::NewIterator(
    const std::vector<int32_t>& types) const {
  using IteratorPtr = ReleasedPtr<ManagerIterator>;
  return UnlessOutOfMemory(IteratorPtr(), [&] {
    std::vector<TokenExpanderInterface::IteratorPtr> members;
    // The order of types sets the order of the members. A type without expanders or a null member
    // iterator is skipped, and a type named twice applies its expanders twice.
    for (const int32_t type : types) {
      const auto found = expanders_.find(type);
      if (found == expanders_.end()) continue;
      for (const ExpanderRef& expander : found->second) {
        TokenExpanderInterface::IteratorPtr member = expander->NewIterator();
        if (member != nullptr) members.push_back(std::move(member));
      }
    }
    return IteratorPtr(new ManagerIterator(std::move(members)));
  });
}

}  // namespace i18n_input::engine::hmm
