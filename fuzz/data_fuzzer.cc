// Loads any data item through the data manager and then uses it as its class allows: iterates,
// looks up, scores, edits, saves, and loads what it saved again.
//
// Input: one byte naming the data type (a value of a row of `kUses`; any other value picks a row
// by its remainder), a plan of `kPlanSize` bytes that the use reads its arguments from, then the
// item's bytes (layout in data_fuzzer_input.h). Checksums in the item are rewritten
// before it is enrolled, so that mutations reach the loaders behind them.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "config/twiddler.h"
#include "data/data_manager.h"
#include "dictionary/dictionary_interface.h"
#include "fuzz/checksum_repair.h"
#include "fuzz/data_fuzzer_input.h"
#include "fuzz/fuzz_input.h"
#include "model/ngram/language_model_reader_base.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "token/dictionary/token_dictionary_interface.h"
#include "token/expander/token_expander_interface.h"
#include "tools/data/typed_item_writer.h"
#include "user/user_dictionary.h"

namespace i18n_input::engine::fuzz {
namespace {

using hmm::DataEnrollment;
using hmm::DataManager;
using hmm::DictionaryInterface;
using hmm::TokenValue;
namespace proto = hmm::proto;

// Two ids, because UseDictionary still holds the first object while it compares it with the copy
// loaded under the second.
constexpr char kItemId[] = "item";
constexpr char kReloadId[] = "reloaded";

// Stops the run as a finding: the library broke a promise without crashing.
[[noreturn]] void Fail(const char* what) {
  // Written straight to stderr, since RunDataFuzzer keeps a log capture in place while a use runs.
  // The abort that follows is what libFuzzer reports as a crash.
  std::fprintf(stderr, "data_fuzzer: %s\n", what);
  std::abort();
}

// Copies the bytes, so the chunk does not depend on the string. An empty string, or a Resize that
// fails, gives an empty chunk.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  if (!bytes.empty() && chunk.Resize(bytes.size())) {
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

// The length comes from the chunk, so zero bytes inside the data are kept.
std::string StringOf(const MemoryChunk& chunk) { return std::string(chunk.data(), chunk.size()); }

// What `object.Save` wrote, checked against its announced size; false when it refused.
template <typename T>
bool Saved(const T& object, std::string* out) {
  // Declared before the persister that points to it, so it is destroyed after it.
  MemoryChunk target;
  MemoryChunkStoragePersister persister(&target);
  // A refusal to save is not a finding: `out` stays as it was and the callers stop there.
  if (!object.Save(&persister)) return false;
  persister.Close();
  // The persister is closed first, so the size compared is that of the finished output. One byte
  // more or less than announced ends the run.
  if (target.size() != object.GetSerializedSize()) Fail("saved size differs from the announced");
  *out = StringOf(target);
  return true;
}

// Reads every field of the entry an iterator stands on.
template <typename Iterator>
void ReadEntry(Iterator* iterator, const DictionaryInterface& dictionary) {
  // The values read are dropped; what is tested is that reading them from a damaged image does not
  // crash.
  std::string key;
  std::string value;
  MemoryChunk payload;
  MemoryChunk value_data;
  uint64_t id = 0;
  uint16_t fingerprint = 0;
  iterator->GetKey(&key);
  iterator->GetValue(&value);
  iterator->GetPayload(&payload);
  iterator->GetValueData(&value_data);
  iterator->GetFingerprint(&fingerprint);
  // The lookups by id run only with an id that the iterator itself gave. They write into the
  // buffers filled above, so the getters also meet outputs that are not empty.
  if (iterator->GetId(&id)) {
    dictionary.GetKeyById(id, &key);
    dictionary.GetValueById(id, &value);
    dictionary.GetPayloadById(id, &payload);
    dictionary.GetValueDataById(id, &value_data);
    dictionary.GetFingerprintById(id, &fingerprint);
  }
}

// Depth-first: everything, then what starts with the probe, one byte at a time and back.
void WalkDepthFirst(DictionaryInterface::IteratorPtr iterator,
                    const DictionaryInterface& dictionary, const std::string& probe) {
  if (iterator == nullptr) return;
  for (; !iterator->Done(); iterator->Next()) ReadEntry(iterator.get(), dictionary);
  // The loop above has run the iterator to its end, so it is brought back to the start before the
  // probe is followed.
  iterator->Reset();
  for (char byte : probe) {
    // The first byte that is refused ends the descent. Otherwise the entries below the new prefix
    // are read to the end, so the next Extend starts from an iterator that is already done.
    if (!iterator->Extend(&byte, 1)) break;
    iterator->GetDepth();
    for (; !iterator->Done(); iterator->Next()) ReadEntry(iterator.get(), dictionary);
  }
  // Climbs back up one level at a time. The loop ends when Pop returns false, so an iterator must
  // refuse once nothing is left to pop.
  while (iterator->Pop()) {
  }
}

// Breadth-first along the probe, one byte a level, with a second path that skips a byte.
void WalkBreadthFirst(DictionaryInterface::BFSIteratorPtr bfs,
                      const DictionaryInterface& dictionary, const std::string& probe) {
  if (bfs == nullptr) return;
  // All edges are laid before any level is read. The probe "abc" gives 0 to 1 "a", 0 to 2 "ab", 1
  // to 2 "b", 1 to 3 "bc" and 2 to 3 "c", so levels 2 and 3 are each the target of two edges.
  for (uint32_t level = 0; level < probe.size(); ++level) {
    hmm::BFSExpandEdge edge;
    edge.source_level = level;
    edge.target_level = level + 1;
    edge.text = TextSpan(probe.data() + level, 1);
    edge.input_count = 1;
    edge.edge_id = level;
    // Edges that leave level 0 have no earlier nodes to continue from, so they start at the root
    // of the trie.
    edge.start_at_root = level == 0;
    bfs->Expand(edge);
    // Keeps the two-byte span inside the probe: with three bytes, level 1 still has "bc" while
    // level 2 has one byte left. The edge is the same struct with a new target and text, so both
    // edges of a level share one edge_id.
    if (level + 2 <= probe.size()) {
      edge.target_level = level + 2;
      edge.text = TextSpan(probe.data() + level, 2);
      bfs->Expand(edge);
    }
  }
  // Level 0 is the starting point and is not read. The bound is inclusive because the last edge
  // ends at probe.size(). With an empty probe neither loop runs.
  for (uint32_t level = 1; level <= probe.size(); ++level) {
    // A level that cannot be entered is skipped, and the next one is still tried.
    if (!bfs->MoveToLevel(static_cast<int32_t>(level))) continue;
    for (; !bfs->Done(); bfs->Next()) {
      uint32_t node = 0;
      std::vector<std::pair<uint32_t, uint32_t>> path;
      std::pair<uint32_t, uint32_t> info;
      float score = 0;
      // The three queries below need a node number, so they depend on this call having filled it.
      if (bfs->GetCurrentNode(&node)) {
        bfs->GetEdgePath(node, &path);
        bfs->GetNodeInfo(node, &info);
        bfs->GetNodeScore(node, &score);
      }
      // A node may be a mere prefix of longer entries, so an entry is read only where one ends.
      if (bfs->HasValue()) ReadEntry(bfs.get(), dictionary);
    }
  }
  // Undone after all levels have been read. With an empty probe this is a rollback on an iterator
  // that was never expanded.
  bfs->Rollback(1);
}

// Draws its probe, options and ids from the plan. UseDictionary calls it up to three times with
// the same plan, so a later call continues where the earlier one stopped reading.
void ReadDictionary(const DictionaryInterface& dictionary, FuzzInput* plan) {
  const std::string probe = plan->String(12);
  dictionary.GetNumEntries();
  dictionary.GetTokenCategory();
  dictionary.GetPropertyPayload(nullptr);
  for (uint32_t type : {DictionaryInterface::kExactMatch, DictionaryInterface::kPrefixMatch}) {
    WalkDepthFirst(dictionary.NewKeyIterator(type), dictionary, probe);
    WalkDepthFirst(dictionary.NewValueIterator(type), dictionary, probe);
    // The first option is 0, 1 or 2. The key and value iterators of one round get the same
    // options.
    const hmm::TrieInterface::BFSIteratorOptions options{plan->Byte() % 3u, type};
    WalkBreadthFirst(dictionary.NewBFSKeyIterator(options), dictionary, probe);
    WalkBreadthFirst(dictionary.NewBFSValueIterator(options), dictionary, probe);
  }
  // Ids that the iterators never gave.
  for (int i = 0; i < 4; ++i) {
    // A 32-bit number widened to the 64-bit id type. The lookups must cope with it whether or not
    // an entry has that id.
    const uint64_t id = plan->U32();
    std::string text;
    MemoryChunk bytes;
    uint16_t fingerprint;
    dictionary.GetKeyById(id, &text);
    dictionary.GetValueById(id, &text);
    dictionary.GetPayloadById(id, &bytes);
    dictionary.GetValueDataById(id, &bytes);
    dictionary.GetFingerprintById(id, &fingerprint);
  }
}

// Learning on a user dictionary: a few edits with arguments from the plan, a walk over every
// entry, a compaction.
void EditUserDictionary(hmm::UserDictionary* dictionary, FuzzInput* plan) {
  // Held until the function returns, so it covers the entry iterator as well as the edits, and it
  // is released before the caller reads the dictionary again.
  const MutexLock lock(dictionary->mutex());
  const std::string key = plan->String(8);
  const std::string value = plan->String(8);
  // Shifts the byte so that negative and zero counts occur too: 0 becomes -8, 8 becomes 0 and 255
  // becomes 247.
  const int32_t count = static_cast<int32_t>(plan->Byte()) - 8;
  const int32_t kind = plan->Byte() % 4;
  dictionary->InsertOrUpdate(key, value, count, plan->Bool(), plan->Bool(), plan->Bool(), kind);
  dictionary->AddCount(key, value, count, plan->Bool(), plan->Bool(), kind);
  // Key and value change places here, so this addresses another entry than the two calls above
  // unless both strings are equal. The halved count rounds towards zero: 247 gives 123.
  dictionary->DecreaseCount(value, key, count / 2, plan->Bool(), kind);
  std::unique_ptr<hmm::UserDictionary::EntryIterator> entries = dictionary->NewEntryIterator();
  std::string first_key;
  std::string first_value;
  if (entries != nullptr) {
    hmm::UserDictionary::CompactionEntry entry;
    for (; !entries->Done(); entries->Next()) {
      // Get stands first in the condition so that it runs for every entry, even after a key has
      // been remembered. An entry with an empty key does not stop the search; the next one
      // overwrites it.
      if (entries->Get(&entry) && first_key.empty()) {
        first_key = entry.key;
        first_value = entry.value;
      }
    }
  }
  // The removal waits until the walk is over. If the walk found nothing, both strings are empty
  // and the call is made with them all the same.
  dictionary->Remove(first_key, first_value);
  // The entry with this key and value has just been removed, so this exercises the case of a
  // missing entry.
  dictionary->MarkAsUnmodifiedIfCount(first_key, first_value, plan->Byte());
  dictionary->MarkAsUnmodified(key, value);
  dictionary->SetLastSyncTime(plan->I32());
  dictionary->GetTotalCount();
  MemoryChunk score;
  // Any 32-bit number, negative ones included, is tried as an entry id, and below as a value id.
  dictionary->GetEntryScore(plan->I32(), &score);
  dictionary->GetValueScore(plan->I32(), &score);
  dictionary->Compact(plan->Byte());
}

// Serves static and user dictionaries alike: read, edit if the class allows it, save, load the
// saved bytes under the second id, and compare. Each early return is an outcome that the library
// is allowed to have; the broken promises go to Fail.
void UseDictionary(DataManager* manager, const DataEnrollment& record, FuzzInput* plan) {
  hmm::DataRef<DictionaryInterface> dictionary = manager->GetDictionary(kItemId);
  // Asked before the null check, so that it also runs for an item from which no dictionary could
  // be made.
  manager->GetTokenCategory(kItemId);
  if (!dictionary) return;
  ReadDictionary(*dictionary, plan);
  // The class of the object decides, not the data type of the record, whether it can be edited.
  auto* user = dynamic_cast<hmm::UserDictionary*>(dictionary.get());
  if (user != nullptr) {
    EditUserDictionary(user, plan);
    ReadDictionary(*dictionary, plan);
  }
  std::string saved;
  if (!Saved(*dictionary, &saved)) return;
  if (user != nullptr) {
    // A user dictionary judges the sizes of its records by its first ones at load and checks
    // every other where it reads it; after edits another record may come first, and a damaged
    // file can then be refused. What loads again must hold what was saved.
    std::unique_ptr<hmm::UserDictionary> fresh =
        hmm::UserDictionaryRegisterer::Create(user->GetClassName());
    // Load returns 0 when it refuses. The trial runs on a separate object, so that a file which
    // the class may refuse is not reported as a finding below. Static dictionaries get no such
    // trial: what they save must load.
    if (fresh == nullptr || fresh->Load(ChunkOf(saved)) == 0) return;
  }
  DataEnrollment again(record.data_type, ChunkOf(saved));
  // The copy gets the category of the original, so the two enrolments differ in their bytes and id
  // alone.
  again.token_category = record.token_category;
  manager->AddData(kReloadId, again);
  hmm::DataRef<DictionaryInterface> reloaded = manager->GetDictionary(kReloadId);
  if (!reloaded) Fail("a saved dictionary does not load");
  // The original is still held and unchanged since it was saved, so the counts must agree. The
  // contents are not compared; the walk below merely reads them.
  if (reloaded->GetNumEntries() != dictionary->GetNumEntries()) {
    Fail("a saved dictionary loads with another number of entries");
  }
  ReadDictionary(*reloaded, plan);
}

// Walks the text, asks about the tokens found, then saves and loads again. Only the loading of the
// copy is checked, not its contents.
void UseTokenDictionary(DataManager* manager, const DataEnrollment& record, FuzzInput* plan) {
  hmm::DataRef<hmm::TokenDictionaryInterface> tokens = manager->GetTokenDictionary(kItemId);
  manager->GetTokenCategory(kItemId);
  if (!tokens) return;
  // Covers -2 to 7, so negative categories are tried as well: 0 gives -2 and 9 gives 7.
  const int32_t category = static_cast<int32_t>(plan->Byte() % 10) - 2;
  const int32_t language = plan->Byte();
  const std::string text = plan->String(12);
  hmm::TokenDictionaryIteratorPtr iterator = tokens->NewIterator();
  std::vector<TokenValue> found;
  if (iterator != nullptr) {
    // The text one character at a time, reading what each step matches.
    for (size_t i = 0; i < text.size(); ++i) {
      const TextSpan piece(text.data() + i, 1);
      // The plan decides anew at each byte which of the two pushes is used, so one path can mix
      // them.
      if (!(plan->Bool() ? iterator->PushTargetToken(category, language, piece)
                         : iterator->Push(category, language, piece))) {
        break;
      }
      iterator->Flush();
      iterator->GetDepth();
      for (; !iterator->Done(); iterator->Next()) {
        TokenValue value;
        if (iterator->GetTokenValue(&value)) found.push_back(value);
        iterator->GetScore();
      }
    }
    while (iterator->Pop()) {
    }
    iterator->Reset();
  }
  // One token made from the plan is added to the matches, so the loop below runs even when nothing
  // matched or there was no iterator.
  found.push_back(TokenValue{text, plan->U32(), static_cast<int16_t>(language)});
  // Taken by value, because GetTokenKey is handed a pointer to it.
  for (TokenValue value : found) {
    std::string string;
    tokens->GetTokenString(value, &string);
    if (!tokens->GetTokenKey(&value)) continue;
    int32_t pos = 0;
    std::vector<std::string> parsed;
    std::vector<uint32_t> languages;
    // The token's text is followed by bytes of the probe, so the parser has to find where the
    // known part ends. Parsing starts at position 0.
    tokens->ParseTokenKey(category, value.text + text, &pos, &parsed, &languages);
  }
  std::string saved;
  if (!Saved(*tokens, &saved)) return;
  // Unlike a dictionary, this item is enrolled with its type name joined to the saved bytes.
  manager->AddData(
      kReloadId,
      DataEnrollment(record.data_type, ChunkOf(hmm::TypedItemBytes(tokens->GetTypeName(), saved))));
  if (!manager->GetTokenDictionary(kReloadId)) Fail("a saved token dictionary does not load");
}

void UseTokenExpander(DataManager* manager, const DataEnrollment& record, FuzzInput* plan) {
  hmm::DataRef<hmm::TokenExpanderInterface> expander = manager->GetTokenExpander(kItemId);
  if (!expander) return;
  expander->GetType();
  std::vector<TokenValue> sources;
  for (int i = 0; i < 3; ++i) {
    // The text stays empty, so a source is described by its number and language alone.
    sources.push_back(TokenValue{"", plan->U32(), static_cast<int16_t>(plan->Byte())});
  }
  // The iterator lives inside this block, so it is gone before the editor below changes the
  // expander.
  if (hmm::TokenExpanderInterface::IteratorPtr iterator = expander->NewIterator()) {
    for (const TokenValue& source : sources) {
      if (!iterator->Expand(source)) continue;
      for (; !iterator->Done(); iterator->Next()) {
        TokenValue target;
        float score;
        iterator->GetValue(&target, &score);
      }
    }
  }
  // Edits are made only if the expander offers an editor, and the editor is destroyed before the
  // save.
  if (hmm::TokenExpanderInterface::EditorPtr editor = expander->NewEditor()) {
    editor->Insert(sources[0], sources[1], plan->Score());
    editor->Insert(sources[0], sources[2], plan->Score());
    // This pair was not inserted above unless some sources are equal, so it mostly tests the
    // removal of something absent. RemoveAll may then pick sources[0], the source of both
    // insertions.
    editor->Remove(sources[1], sources[2]);
    editor->RemoveAll(sources[plan->Below(3)]);
  }
  std::string saved;
  if (!Saved(*expander, &saved)) return;
  manager->AddData(kReloadId,
                   DataEnrollment(record.data_type,
                                  ChunkOf(hmm::TypedItemBytes(expander->GetTypeName(), saved))));
  if (!manager->GetTokenExpander(kReloadId)) Fail("a saved token expander does not load");
}

// Queries only: a language model is not edited, saved or loaded again here.
void UseLanguageModel(DataManager* manager, const DataEnrollment&, FuzzInput* plan) {
  hmm::DataRef<hmm::LanguageModelReaderBase> model = manager->GetLanguageModel(kItemId);
  if (!model) return;
  const uint32_t max_id = model->GetMaxWordId();
  model->GetVocabularySize();
  model->GetOrder();
  model->GetHistoryOrder();
  // With the four ids added below there are seven, and the lookups treat them as one sentence.
  std::vector<uint32_t> ids = {model->GetSentenceBeginId(), model->GetUnknownWordId(),
                               model->GetWordId(plan->String(8))};
  for (int i = 0; i < 4; ++i) {
    // Mostly ids of the model, sometimes any id.
    ids.push_back(plan->Bool() ? plan->U32() : plan->Below(max_id + 1));
  }
  for (uint32_t id : ids) model->GetWord(id);
  LMBase::History history = model->GetSentenceStartHistory();
  for (size_t i = 0; i < ids.size(); ++i) {
    int match_order = 0;
    // Passes the whole sentence so far, three ids when i is 2, while the call with a history
    // passes one word and the state left by the words before it.
    model->LookupNGram(ids.data(), static_cast<int>(i + 1), nullptr, &match_order);
    // The new state goes into a variable of its own, so the call does not write over the history
    // it is reading.
    LMBase::History next = 0;
    model->LookupNGramWithHistory(&history, ids[i], &next, &match_order);
    history = next;
    model->HistoryToString(&history);
  }
  model->GetSentenceCost(ids.data(), static_cast<int>(ids.size()), true, true);
  if (model->SupportsNextWords()) {
    int count = 0;
    std::vector<uint32_t> next_ids;
    std::vector<float> log_probs;
    std::vector<int> match_orders;
    // The context is the last id alone, and the number passed after its length is 0 to 7, so zero
    // is tried too.
    model->LookupNextWords(ids.data() + ids.size() - 1, 1, plan->Byte() % 8, &count, &next_ids,
                           &log_probs, &match_orders);
  }
}

void UseTwiddler(DataManager* manager, const DataEnrollment&, FuzzInput*) {
  // Fetching the object is the whole test; the result is dropped.
  manager->GetTwiddler(kItemId);
}

// One row of the dispatch table. The functions share a signature, so those that do not need the
// record or the plan leave the parameter unnamed.
struct Use {
  hmm::DataType data_type;
  void (*use)(DataManager*, const DataEnrollment&, FuzzInput*);
};

// Every data type for which the data manager makes an object.
constexpr std::array kUses = {
    Use{proto::DataInfo::STATIC_DICTIONARY, &UseDictionary},
    Use{proto::DataInfo::STATIC_DICTIONARY_WITHOUT_CATEGORY, &UseDictionary},
    Use{proto::DataInfo::SINGLE_TRIE_STATIC_DICTIONARY, &UseDictionary},
    Use{proto::DataInfo::ENCODED_SINGLE_TRIE_STATIC_DICTIONARY, &UseDictionary},
    Use{proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY, &UseDictionary},
    Use{proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY_ALTERNATE, &UseDictionary},
    Use{proto::DataInfo::SINGLE_TRIE_USER_DICTIONARY, &UseDictionary},
    Use{proto::DataInfo::SINGLE_TRIE_USER_DICTIONARY_ALTERNATE, &UseDictionary},
    Use{proto::DataInfo::TOKEN_DICTIONARY, &UseTokenDictionary},
    Use{proto::DataInfo::TOKEN_EXPANDER, &UseTokenExpander},
    Use{proto::DataInfo::COMPOSED_NGRAM_MODEL, &UseLanguageModel},
    Use{proto::DataInfo::ARRAY_BIGRAM_MODEL, &UseLanguageModel},
    Use{proto::DataInfo::TWIDDLER, &UseTwiddler},
};

// Tells which items start with the header that RepairUserDictionaryHeader rewrites. A user
// dictionary type added to `kUses` has to be added here too, or its mutated headers will fail
// their checksum.
bool IsUserDictionary(hmm::DataType type) {
  return type == proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY ||
         type == proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY_ALTERNATE ||
         type == proto::DataInfo::SINGLE_TRIE_USER_DICTIONARY ||
         type == proto::DataInfo::SINGLE_TRIE_USER_DICTIONARY_ALTERNATE;
}

// An exact data type wins, so a seed can name its type directly. Any other byte falls back to a
// row number: with 13 rows, a 200 that names no type gives 200 % 13 = 5, the sixth row.
const Use& UseOf(uint8_t selector) {
  for (const Use& use : kUses) {
    if (use.data_type == selector) return use;
  }
  return kUses[selector % kUses.size()];
}

}  // namespace

int RunDataFuzzer(const uint8_t* data, size_t size) {
  // Also keeps the subtraction below from wrapping. An input of exactly 1 + kPlanSize bytes passes
  // and has an empty item.
  if (size < 1 + kPlanSize) return 0;
  const Use& use = UseOf(data[0]);
  // The plan ends where the item begins, so arguments are never taken from the item's bytes.
  FuzzInput plan(data + 1, kPlanSize);
  std::string item(reinterpret_cast<const char*>(data + 1 + kPlanSize), size - 1 - kPlanSize);
  // Limited to user dictionaries because the repair writes over the first eight bytes, which in
  // other items are data. Both repairs must come before ChunkOf copies the item below.
  if (IsUserDictionary(use.data_type)) RepairUserDictionaryHeader(&item);
  RepairEmbeddedChecksums(&item);

  // Declared before the manager, so it is still in place while the manager is destroyed.
  const ScopedLogCapture quiet;
  DataManager manager;
  DataEnrollment record(use.data_type, ChunkOf(item));
  // Takes the first byte of the plan; the use reads from the second one on.
  record.token_category = plan.Byte() % 8;
  // Refusing a damaged item is a proper answer, so the input simply ends.
  if (!manager.AddData(kItemId, record)) return 0;
  use.use(&manager, record, &plan);
  return 0;
}

}  // namespace i18n_input::engine::fuzz

// The entry point that libFuzzer looks up by its unmangled name, hence the C linkage.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return i18n_input::engine::fuzz::RunDataFuzzer(data, size);
}
