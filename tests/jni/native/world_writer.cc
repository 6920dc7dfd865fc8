// Writes the pinyin world of the engine fixtures as a Java client finds it on disk: each data
// item in a file of its own, the token dictionary inside a larger file (read as a descriptor
// window), a data scheme naming one item by path, and the setting scheme that ties them
// together. `world_writer FOLDER` writes:
//
//   words.bin, lm.bin, next.bin   the word dictionary, language model and next-word model
//   window.bin                    kWindowOffset bytes of padding, then the token dictionary
//   data_scheme.bin               a DataScheme enrolling next.bin by its path
//   settings.bin                  the SettingScheme of the owner
//   world.properties              the window's offset and length, and the data ids
#include <fstream>
#include <iostream>
#include <string>

#include "proto/data.pb.h"
#include "proto/setting.pb.h"
#include "tests/support/decoder_fixtures.h"
#include "tests/support/engine_fixtures.h"

namespace i18n_input::engine::hmm::testing {
namespace {

constexpr int kWindowOffset = 4096 + 24;

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

void SetIds(proto::DataIdList* list, const std::string& id) { list->add_data_id(id); }

void SetMembers(proto::DictionaryDataSetting* members, const std::string& words,
                const std::string& learned) {
  auto* main = members->add_item();
  main->set_kind(proto::DictionaryDataSetting::Item::MAIN_DICTIONARY);
  main->set_data_id(words);
  auto* user = members->add_item();
  user->set_kind(proto::DictionaryDataSetting::Item::USER_DICTIONARY);
  user->set_data_id(learned);
}

int Write(const std::string& folder) {
  const LanguageFixture fixture = PinyinFixture();
  const std::string learned = "pinyin_learned";
  const std::string next = "pinyin_next";

  proto::SettingScheme settings;
  SetIds(settings.mutable_token_dictionary_ids(), fixture.token_dictionary_id());
  SetMembers(settings.mutable_dictionary_data(), fixture.dictionary_id(), learned);
  SetMembers(settings.mutable_completion_dictionary_data(), fixture.dictionary_id(), learned);
  SetIds(settings.mutable_language_model_ids(), fixture.language_model_id());
  SetIds(settings.mutable_prediction_language_model_ids(), next);
  *settings.mutable_decoder() = PinyinEngineSetting();
  settings.mutable_mutable_dictionary_accessor()->set_forward_token_order(
      fixture.key_order == WordKeyOrder::kLastTokenFirst);

  proto::DataScheme scheme;
  proto::DataInfo* info = scheme.add_data_info();
  info->set_data_type(proto::DataInfo::COMPOSED_NGRAM_MODEL);
  info->set_data_id(next);
  info->set_location(proto::DataInfo::FILE_PATH);
  info->set_path(folder + "/next.bin");

  const std::string window = std::string(kWindowOffset, '\x5a') + fixture.token_dictionary_item;
  const std::string properties =
      "window.offset=" + std::to_string(kWindowOffset) + "\n" +
      "window.length=" + std::to_string(fixture.token_dictionary_item.size()) + "\n" +
      "tokens.id=" + fixture.token_dictionary_id() + "\n" + "words.id=" + fixture.dictionary_id() +
      "\n" + "lm.id=" + fixture.language_model_id() + "\n" + "next.id=" + next + "\n" +
      "learned.id=" + learned + "\n";
  const bool written =
      WriteFile(folder + "/words.bin", fixture.dictionary_image) &&
      WriteFile(folder + "/lm.bin", fixture.language_model_image) &&
      WriteFile(folder + "/next.bin",
                NextWordModelImage(fixture, {{"你", "好"}, {"中国", "人"}, {"中国", "人们"}})) &&
      WriteFile(folder + "/window.bin", window) &&
      WriteFile(folder + "/data_scheme.bin", scheme.SerializeAsString()) &&
      WriteFile(folder + "/settings.bin", settings.SerializeAsString()) &&
      WriteFile(folder + "/world.properties", properties);
  if (!written) {
    std::cerr << "Unable to write the world into " << folder << "\n";
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Usage: world_writer FOLDER\n";
    return 2;
  }
  return i18n_input::engine::hmm::testing::Write(argv[1]);
}
