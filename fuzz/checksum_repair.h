// Rewrites the checksums inside a stored image so that a mutated image gets past them and the
// loaders behind them see the damage: the version checksum of a user dictionary file, and the
// checksums of every double-array trie and slot table found in the bytes.
#ifndef KEYLATTICE_FUZZ_CHECKSUM_REPAIR_H_
#define KEYLATTICE_FUZZ_CHECKSUM_REPAIR_H_

#include <string>

namespace i18n_input::engine::fuzz {

// The first 16 bytes are the header of a user dictionary file.
void RepairUserDictionaryHeader(std::string* image);
// Every "DA-TRIE" and "P-TABLE" image in the bytes whose counted size fits.
void RepairEmbeddedChecksums(std::string* image);

}  // namespace i18n_input::engine::fuzz

#endif  // KEYLATTICE_FUZZ_CHECKSUM_REPAIR_H_
