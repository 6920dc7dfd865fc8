#include "model/ngram/language_model_reader_base.h"

#include "base/logging.h"
#include "storage/framing.h"

namespace i18n_input::engine::hmm {

bool LanguageModelReaderBase::LoadModelFromFile(const std::string& /*path*/) { return false; }

float LanguageModelReaderBase::GetNGramCost(const uint32_t* /*words*/, int /*count*/,
                                            History* /*aux*/, int* /*match_order*/) const {
  LOG(ERROR) << "Not implemented";
  return 0.0f;
}

std::unique_ptr<LanguageModelReaderBase> CreateLanguageModelByTypeName(const MemoryChunk& image,
                                                                       uint64_t alignment,
                                                                       uint64_t* pos) {
  if (pos == nullptr) return nullptr;
  uint64_t at = *pos;
  std::string type_name;
  if (!ReadTypeName(image.data(), image.size(), &at, alignment, &type_name)) return nullptr;
  const std::string* class_name = LanguageModelRegisterer::FindAliasSilently(type_name);
  if (class_name == nullptr) return nullptr;
  std::unique_ptr<LanguageModelReaderBase> reader = LanguageModelRegisterer::Create(*class_name);
  if (reader == nullptr || at > image.size()) return nullptr;
  const uint64_t used = reader->LoadModelFromBuffer(image.SubChunk(at, image.size() - at));
  const uint64_t padded = RoundUpToAlignment(used, alignment);
  if (used == 0 || padded > image.size() - at) return nullptr;
  *pos = at + padded;
  return reader;
}

}  // namespace i18n_input::engine::hmm
