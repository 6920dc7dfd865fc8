#include "config/message_chunk.h"

#include <climits>
#include <memory>
#include <new>

namespace i18n_input::engine::hmm {

bool ParseFromMemoryChunk(const MemoryChunk& chunk, google::protobuf::MessageLite* message) {
  // The runtime parses at most INT_MAX bytes at once.
  if (chunk.size() > INT_MAX) return false;
  try {
    // Parsing clears its target first, so it parses into a new message of the same type.
    std::unique_ptr<google::protobuf::MessageLite> parsed(message->New());
    if (!parsed->ParseFromArray(chunk.data(), static_cast<int>(chunk.size()))) return false;
    message->Clear();
    message->CheckTypeAndMergeFrom(*parsed);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool SerializeToMemoryChunk(const google::protobuf::MessageLite& message, MemoryChunk* chunk) {
  const size_t size = message.ByteSizeLong();
  if (size <= INT_MAX && chunk->Resize(size)) {
    if (size == 0) return true;
    char* bytes = chunk->mutable_data();
    if (bytes != nullptr && message.SerializeToArray(bytes, static_cast<int>(size))) return true;
  }
  chunk->Zero();
  return false;
}

}  // namespace i18n_input::engine::hmm
