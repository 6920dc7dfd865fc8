// The character-by-character view of a vocabulary that a keyboard decoder walks: from the root it
// asks for the children of a node, each labelled with one character, for the text spelled so far
// and for whether, and at what cost, a word ends at a node. Nodes are small values whose meaning
// belongs to the lexicon that made them; they stay valid while that lexicon's dictionary is loaded
// and unchanged.
#ifndef KEYLATTICE_TRIE_LEXICON_INTERFACE_H_
#define KEYLATTICE_TRIE_LEXICON_INTERFACE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace keyboard::decoder {

struct LexiconNode {
  // The node's character: a byte of the key, or a code point where the lexicon decodes its keys.
  uint32_t character = 0;
  // The lexicon's own handle of the node.
  uint64_t id = 0;
};

class LexiconInterface {
 public:
  virtual ~LexiconInterface() = default;

  virtual LexiconNode GetRoot() const = 0;
  // The text from the root to the node, the node's character included.
  virtual std::string GetPrefix(const LexiconNode& node) const = 0;
  // Replaces `children` by the node's children, in the lexicon's order.
  virtual void GetChildren(const LexiconNode& node, std::vector<LexiconNode>* children) const = 0;
  // A log probability (0 or below) of the word that ends at the node; false when none does. A
  // lexicon may keep scratch state here, so one lexicon serves one thread at a time.
  virtual bool GetWordCost(const LexiconNode& node, float* cost) = 0;
  virtual bool GetPrefixCost(const LexiconNode& node, float* cost) const = 0;
  virtual bool IsWord(const LexiconNode& node) = 0;
  virtual bool HasPrefixCosts() const = 0;
  virtual bool IsTraversable() const = 0;
};

}  // namespace keyboard::decoder

#endif  // KEYLATTICE_TRIE_LEXICON_INTERFACE_H_
