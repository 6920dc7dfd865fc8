// The character-by-character walk of a lexicon over a trie that walks its nodes one by one.
// Trie nodes may carry labels of several bytes; the walk splits each label into one lexicon node
// per byte, so that every step from a node to a child adds exactly one character. A lexicon node's
// id packs where it stands:
//
//   bits  0-31  the trie node
//   bits 32-47  the length L of that trie node's label in bytes (0 for the root)
//   bits 48-63  the position p (from 0) of the node's character within the label
//
// The kinds of lexicon add what a word costs; they may also turn label bytes into characters.
#ifndef KEYLATTICE_TRIE_TRIE_LEXICON_H_
#define KEYLATTICE_TRIE_TRIE_LEXICON_H_

#include <cstdint>
#include <string>
#include <vector>

#include "trie/lexicon_interface.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

class TrieLexicon : public keyboard::decoder::LexiconInterface {
 public:
  using LexiconNode = keyboard::decoder::LexiconNode;

  struct NodeId {
    uint32_t trie_node = 0;
    uint32_t label_length = 0;
    uint32_t position = 0;
  };

  static uint64_t PackNodeId(const NodeId& id);
  static NodeId UnpackNodeId(uint64_t id);

  LexiconNode GetRoot() const override;
  std::string GetPrefix(const LexiconNode& node) const override;
  void GetChildren(const LexiconNode& node, std::vector<LexiconNode>* children) const override;
  bool IsTraversable() const override { return true; }

 protected:
  // The walked trie, asked anew at every step; null walks nothing.
  virtual const TrieInterface* trie() const = 0;
  // The character of a label byte.
  virtual uint32_t CharacterOf(uint8_t byte) const { return byte; }
  // The text of the key bytes from the root.
  virtual std::string TextOf(std::string bytes) const { return bytes; }

  // The trie's key id of the word that may end at the node: only a node on the last byte of its
  // label ends a key. False for any other node, the root included.
  bool GetKeyIdAt(const LexiconNode& node, uint32_t* key_id) const;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_TRIE_LEXICON_H_
