// Moving protobuf messages into and out of memory chunks, for images that store a serialized
// message as one of their parts.
#ifndef KEYLATTICE_CONFIG_MESSAGE_CHUNK_H_
#define KEYLATTICE_CONFIG_MESSAGE_CHUNK_H_

#include <google/protobuf/message_lite.h>

#include "storage/memory_chunk.h"

namespace i18n_input::engine::hmm {

// Parses `message` from all bytes of `chunk`; an empty chunk gives the empty message. Bytes that
// don't parse give false and leave `message` as it was.
bool ParseFromMemoryChunk(const MemoryChunk& chunk, google::protobuf::MessageLite* message);

// Makes `chunk` exactly the serialized message. On failure every byte of `chunk` is zero, its size
// being the old one when it could not be resized and the new one when serializing failed.
bool SerializeToMemoryChunk(const google::protobuf::MessageLite& message, MemoryChunk* chunk);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_CONFIG_MESSAGE_CHUNK_H_
