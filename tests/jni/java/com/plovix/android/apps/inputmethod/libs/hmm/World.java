package com.plovix.android.apps.inputmethod.libs.hmm;

import java.io.File;
import java.io.FileInputStream;
import java.io.FileReader;
import java.io.IOException;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.Properties;

/**
 * The pinyin world on disk, enrolled the ways a client enrols: the token dictionary as a window
 * of a larger file, the words by path, the language model as a built-in blob, the next-word model
 * through a data scheme, the settings as a built-in setting scheme, and the user dictionary empty
 * or from a file.
 */
final class World {
  static final String OWNER = "owner";
  static final String USER = "user";
  static final String DEFAULT_USER = "default_user";

  // Data types.
  static final int STATIC_DICTIONARY = 1;
  static final int USER_DICTIONARY = 2;
  static final int TOKEN_DICTIONARY = 4;
  static final int ARRAY_BIGRAM_MODEL = 26;

  static final Range WHOLE = new Range(0, Range.DEFAULT_VERTEX);

  static File folder;
  static String bundle;
  static Properties properties = new Properties();

  private World() {}

  static void locate(String bundleLibrary, String worldFolder) throws IOException {
    bundle = bundleLibrary;
    folder = new File(worldFolder);
    try (FileReader reader = new FileReader(new File(folder, "world.properties"))) {
      properties.load(reader);
    }
  }

  static String id(String item) {
    return properties.getProperty(item + ".id");
  }

  static byte[] bytes(String name) throws IOException {
    return Files.readAllBytes(new File(folder, name).toPath());
  }

  /** A factory holding the world; its user dictionary starts empty, or from {@code learned}. */
  static EngineFactory newFactory(File learned) throws IOException {
    EngineFactory factory = new EngineFactory();
    DataManagerImpl data = factory.getDataManager();
    int offset = Integer.parseInt(properties.getProperty("window.offset"));
    int length = Integer.parseInt(properties.getProperty("window.length"));
    try (FileInputStream window = new FileInputStream(new File(folder, "window.bin"))) {
      Check.isTrue(
          data.enrollDataFd(id("tokens"), TOKEN_DICTIONARY, window.getFD(), offset, length),
          "token dictionary window enrolled");
    }
    Check.isTrue(
        data.enrollDataFile(
            id("words"), STATIC_DICTIONARY, new File(folder, "words.bin").getPath()),
        "words enrolled by path");
    Check.isTrue(
        data.enrollBuiltInData(id("lm"), ARRAY_BIGRAM_MODEL, "lm_bin", bundle),
        "language model enrolled as a built-in blob");
    Check.isTrue(data.enrollDataScheme(bytes("data_scheme.bin")), "data scheme enrolled");
    if (learned == null) {
      Check.isTrue(
          data.enrollEmptyMutableDict(id("learned"), USER_DICTIONARY, 0),
          "empty user dictionary enrolled");
    } else {
      try (FileInputStream in = new FileInputStream(learned)) {
        Check.isTrue(
            data.enrollMutableDictFd(
                id("learned"), USER_DICTIONARY, in.getFD(), 0, (int) learned.length(), 0),
            "user dictionary enrolled from its file");
      }
    }
    SettingManagerImpl settings = factory.getSettingManager();
    byte[] scheme = settings.loadBuiltInSettingScheme("settings_bin", bundle);
    Check.isTrue(
        java.util.Arrays.equals(bytes("settings.bin"), scheme), "built-in setting scheme read");
    Check.isTrue(settings.enrollSettingScheme(OWNER, DEFAULT_USER, scheme), "settings enrolled");
    return factory;
  }

  /** Appends one position per character of {@code keys}; the last vertex, or -1. */
  static int type(HmmEngineInterfaceImpl engine, String keys) {
    int vertex = -1;
    for (int i = 0; i < keys.length(); ++i) {
      ScoredInput[] position = {new ScoredInput(keys.substring(i, i + 1), 0.0f)};
      vertex = engine.append(position, 0);
      if (vertex < 0) {
        return -1;
      }
    }
    return vertex;
  }

  static String composition(HmmEngineInterfaceImpl engine) {
    StringBuilder text = new StringBuilder();
    for (int i = 0; i < engine.getSegmentCount(); ++i) {
      text.append(engine.getSegmentConvertedString(engine.getSegment(i)));
    }
    return text.toString();
  }

  /** The conversion candidates of the whole input. */
  static List<String> candidates(HmmEngineInterfaceImpl engine) {
    List<String> texts = new ArrayList<>();
    if (engine.fillCandidateList(WHOLE)) {
      for (int i = 0; i < engine.getCandidateCount(); ++i) {
        texts.add(engine.getCandidateString(i));
      }
    }
    return texts;
  }

  /** The values of the entries. */
  static List<String> values(MutableDictionaryAccessorInterface.Entry[] entries) {
    List<String> values = new ArrayList<>();
    for (MutableDictionaryAccessorInterface.Entry entry : entries) {
      values.add(entry.value);
    }
    return values;
  }
}
