#include "user/user_dictionary_iterators.h"

#include "base/logging.h"

namespace i18n_input::engine::hmm::user_dictionary {

ValueIterator::ValueIterator(const UserDictionary* dictionary,
                             DictionaryInterface::IteratorPtr inner)
    : DFSIteratorBase(dictionary, std::move(inner)), entries_(AsMutableIterator(&this->inner())) {}

bool ValueIterator::GetPayload(MemoryChunk* payload) {
  return count_ > 0 && dictionary().GetValueScore(count_, payload);
}

bool ValueIterator::GetValueData(MemoryChunk* value_data) { return GetPayload(value_data); }

bool ValueIterator::CurrentNode(uint32_t* node) {
  uint64_t id;
  if (inner().Done() || !inner().GetId(&id)) return false;
  *node = static_cast<uint32_t>(id);
  return true;
}

bool ValueIterator::SumToLastEntry(int64_t* sum) {
  uint32_t node;
  if (!CurrentNode(&node)) return false;
  *sum = 0;
  for (;;) {
    UserDictionary::PayloadFields fields;
    if (ReadFields(&fields) && fields.kind != kDerivedKind) *sum += fields.count;
    if (entries_->GetEntryIndex() + 1 >= entries_->GetEntryCount()) return true;
    inner().Next();
    uint32_t next_node;
    if (!CurrentNode(&next_node) || next_node != node) return false;
  }
}

void ValueIterator::Step() {
  count_ = 0;
  if (entries_ == nullptr) return;
  // Every round either stands on a counted value or leaves the entries it has read behind, so
  // the walk ends with the inner one. A value whose list runs short (a damaged one) is passed
  // over, and the entry reached instead starts the next round.
  while (OnEntry()) {
    int64_t sum = 0;
    if (!SumToLastEntry(&sum)) continue;
    if (sum > 0) {
      count_ = sum;
      return;
    }
    inner().Next();
  }
}

bool TraverseByEntryValueIterator::GetPayload(MemoryChunk* /*payload*/) {
  LOG(ERROR) << "Not implemented, should not be called.";
  return false;
}

bool TraverseByEntryValueIterator::GetValueData(MemoryChunk* /*value_data*/) {
  LOG(ERROR) << "Not implemented, should not be called.";
  return false;
}

}  // namespace i18n_input::engine::hmm::user_dictionary
