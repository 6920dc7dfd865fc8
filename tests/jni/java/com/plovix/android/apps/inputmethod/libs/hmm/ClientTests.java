package com.plovix.android.apps.inputmethod.libs.hmm;

import static com.plovix.android.apps.inputmethod.libs.hmm.Check.equal;
import static com.plovix.android.apps.inputmethod.libs.hmm.Check.isFalse;
import static com.plovix.android.apps.inputmethod.libs.hmm.Check.isNull;
import static com.plovix.android.apps.inputmethod.libs.hmm.Check.isTrue;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.HashSet;
import java.util.List;
import java.util.Set;

/** A client's use of factories, managers, engines and dictionary accessors over the world. */
final class ClientTests {
  private ClientTests() {}

  // The pinyin language id of the world.
  private static final int PINYIN = 10;
  private static final String[] HAO_REN = {"hao", "ren"};
  private static final int[] PINYIN_PAIR = {PINYIN, PINYIN};
  // A word typed as hao ren that the world's dictionary cannot make.
  private static final String LEARNED = "浩然";

  private static File scratch(String name) throws IOException {
    File folder = Files.createTempDirectory("keylattice-jni").toFile();
    folder.deleteOnExit();
    File file = new File(folder, name);
    file.deleteOnExit();
    return file;
  }

  private static MutableDictionaryAccessorInterfaceImpl accessor(EngineFactory factory) {
    return factory.createMutableDictionaryAccessor(World.OWNER, World.USER, World.id("learned"));
  }

  static void nullArguments() throws IOException {
    try (EngineFactory factory = World.newFactory(null);
        HmmEngineInterfaceImpl engine = factory.createEngine(World.OWNER, World.USER);
        MutableDictionaryAccessorInterfaceImpl accessor = accessor(factory)) {
      long handle = engine.handle();
      isFalse(engine.delete(null), "delete of a null range");
      isFalse(engine.selectRange(null), "select of a null range");
      isFalse(engine.fillCandidateList(null), "fill of a null range");
      isFalse(engine.fillTokenCandidateList(null), "token fill of a null range");
      isFalse(engine.unconvertSegments(null), "unconvert of a null range");
      isFalse(engine.unselectTokens(null), "unselect of a null range");
      equal(-1, engine.append(null, 0), "append of a null array");
      equal(-1, engine.append(new ScoredInput[] {null}, 0), "append of a null element");
      equal(-1, engine.addInputEdge(0, 1, null, 0), "edge of a null input");
      isNull(engine.bulkInputWithNativePointer(0, World.WHOLE), "bulk input without a vector");
      isNull(
          engine.bulkInputWithHandwritingLatticeNativePointer(0, World.WHOLE, new int[1]),
          "handwriting without a lattice");
      equal(0, engine.selectTokens(new long[] {0}), "selection of a null token");
      equal(0, engine.selectTokens(null), "selection of no tokens");
      isFalse(engine.isSegmentConverted(0), "null segment");
      isNull(engine.getSegmentRange(0), "range of a null segment");
      equal(0L, engine.getSegmentToken(0, 0), "token of a null segment");
      isNull(engine.getTokenString(0), "text of a null token");
      equal(0L, engine.getTokenInputUnit(0, 0), "unit of a null token");
      isNull(engine.getInputUnitString(0), "text of a null unit");
      isTrue(engine.isInputUnitEmpty(0), "a null unit is empty");
      isTrue(handle != 0, "the engine lives on");

      DataManagerImpl data = factory.getDataManager();
      isFalse(data.enrollDataFd("x", World.TOKEN_DICTIONARY, null, 0, 1), "null descriptor");
      isFalse(data.enrollMutableDictFd("x", World.USER_DICTIONARY, null, 0, 1, 0), "null fd");
      isFalse(data.enrollDataScheme(null), "null scheme");
      isFalse(data.enrollDataScheme(new byte[0]), "empty scheme");
      isFalse(data.withdrawDataScheme(new byte[0]), "empty scheme withdrawn");
      isFalse(data.enrollBuiltInData("x", 1, "missing_bin", World.bundle), "missing blob");
      isFalse(data.enrollBuiltInDataScheme("missing_bin", World.bundle), "missing blob scheme");
      isFalse(factory.getSettingManager().enrollSettingScheme("o", "u", new byte[0]), "empty");
      isNull(
          factory.getSettingManager().loadBuiltInSettingScheme("missing_bin", World.bundle),
          "missing setting scheme");
      equal(-2, data.getTokenCategoryFromDataId("unknown"), "category of an unknown id");
      isNull(
          factory.createMutableDictionaryAccessor(World.OWNER, null, World.id("learned")),
          "accessor without a user");

      isFalse(accessor.insertOrUpdate(new String[] {"hao", null}, "好人", 1, true), "null token");
      isFalse(accessor.addCount(new String[] {null}, "好", 1), "null token counted");
      equal(0, accessor.getDictionarySize(), "nothing stored");
      isFalse(
          accessor.insertOrUpdate(HAO_REN, null, "好人", 1, true, true),
          "no languages for two tokens");
      isFalse(accessor.persist(null), "persist to no path");
    }
  }

  static void managers() throws IOException {
    try (EngineFactory factory = World.newFactory(null);
        HmmEngineInterfaceImpl engine = factory.createEngine(World.OWNER, World.USER)) {
      DataManagerImpl data = factory.getDataManager();
      isTrue(data.enrollEmptyData("scratch", World.STATIC_DICTIONARY), "empty data enrolled");
      isTrue(data.withdrawData("scratch"), "and withdrawn");
      isFalse(data.withdrawData("scratch"), "only once");
      equal(0, data.getTokenCategoryFromDataId(World.id("words")), "category of the words");
      isTrue(data.withdrawDataScheme(World.bytes("data_scheme.bin")), "scheme withdrawn");
      isTrue(data.enrollBuiltInDataScheme("data_scheme_bin", World.bundle), "built-in scheme");
      isTrue(data.withdrawData(World.id("next")), "the scheme's item is enrolled again");

      SettingManagerImpl settings = factory.getSettingManager();
      isTrue(settings.enrollSetting(World.OWNER, World.USER, 27, ""), "a setting enrolled");
      isFalse(settings.enrollSetting(World.OWNER, World.USER, 0, ""), "type 0 refused");
      engine.refreshData();
      equal(5, World.type(engine, "nihao"), "the engine works on");
    }
  }

  static void engineWithoutSettings() {
    try (EngineFactory factory = new EngineFactory();
        HmmEngineInterfaceImpl engine = factory.createEngine("owner", "user")) {
      isTrue(engine.handle() != 0, "an engine exists without settings");
      equal(-1, World.type(engine, "n"), "input refused");
      isFalse(engine.selectRange(World.WHOLE), "selection refused");
      equal(0, engine.getSegmentCount(), "no segments");
      equal(new Range(0, 0), engine.getDecodingRange(), "empty input");
      engine.close();
      engine.close();
      equal(0L, engine.handle(), "closed");
      equal(-1, World.type(engine, "n"), "a closed engine takes no input");
      factory.close();
      factory.close();
      equal(0L, factory.getDataManager().handle(), "the managers go with their factory");
      isFalse(factory.getDataManager().enrollEmptyData("x", 1), "nothing to enrol into");
      equal(0L, factory.createEngine("owner", "user").handle(), "no engine from a closed factory");
    }
  }

  static void clientLife() throws IOException {
    File learned = scratch("learned.dict");
    try (EngineFactory factory = World.newFactory(null);
        HmmEngineInterfaceImpl engine = factory.createEngine(World.OWNER, World.USER);
        MutableDictionaryAccessorInterfaceImpl accessor = accessor(factory)) {
      equal(6, World.type(engine, "haoren"), "typed");
      List<String> before = World.candidates(engine);
      isFalse(before.contains(LEARNED), "an unknown word: " + before);
      isTrue(
          accessor.insertOrUpdate(HAO_REN, PINYIN_PAIR, LEARNED, 5, true, true), "word learned");
      engine.reset();
      equal(6, World.type(engine, "haoren"), "typed again");
      List<String> candidates = World.candidates(engine);
      isTrue(candidates.contains(LEARNED), "the learned word is offered: " + candidates);
      isTrue(accessor.persist(learned.getPath()), "persisted");
    }
    try (EngineFactory factory = World.newFactory(learned);
        HmmEngineInterfaceImpl engine = factory.createEngine(World.OWNER, World.USER);
        MutableDictionaryAccessorInterfaceImpl accessor = accessor(factory)) {
      equal(6, World.type(engine, "haoren"), "typed in the second factory");
      List<String> candidates = World.candidates(engine);
      isTrue(candidates.contains(LEARNED), "the second factory knows the word: " + candidates);
      isTrue(World.values(accessor.exportAllEntries()).contains(LEARNED), "and exports it");
    }
  }

  static void engineReadOut() throws IOException {
    try (EngineFactory factory = World.newFactory(null);
        HmmEngineInterfaceImpl engine = factory.createEngine(World.OWNER, World.USER)) {
      engine.refreshData();
      engine.resetUserId(World.USER);
      equal(5, World.type(engine, "nihao"), "typed");
      equal(new Range(0, 5), engine.getDecodingRange(), "decoding range");
      equal("你好", World.composition(engine), "composition");
      equal(new Range(0, 0), engine.getConvertedSegmentsRange(), "nothing converted");

      long segment = engine.getSegment(0);
      isTrue(segment != 0, "a segment");
      equal(0L, engine.getSegment(-1), "no segment before the first");
      equal(0L, engine.getSegment(engine.getSegmentCount()), "no segment after the last");
      isFalse(engine.isSegmentConverted(segment), "not converted");
      isTrue(engine.isSegmentConvertible(segment), "convertible");
      engine.isSegmentTargeted(segment);
      isTrue(engine.isSegmentTokenFullyMatched(segment), "fully matched");
      equal(new Range(0, 5), engine.getSegmentRange(segment), "segment range");
      int tokens = engine.getSegmentTokenCount(segment);
      isTrue(tokens > 0, "tokens");
      StringBuilder typed = new StringBuilder();
      for (int t = 0; t < tokens; ++t) {
        long token = engine.getSegmentToken(segment, t);
        isTrue(token != 0, "token");
        isFalse(engine.isTokenSelected(token), "not selected");
        Range range = engine.getTokenRange(token);
        String text = engine.getTokenString(token);
        typed.append(text);
        equal(0, engine.getTokenInputType(token), "keyed");
        isTrue(engine.getTokenConfidentString(token) != null, "confident text");
        engine.isTokenConfident(token);
        isTrue(engine.getTokenNormalizedString(token) != null, "normalized text");
        equal(PINYIN, engine.getTokenLanguage(token), "pinyin");
        engine.getTokenCategory(token);
        int units = engine.getTokenInputUnitCount(token);
        equal(text.length(), units, "one unit per key");
        StringBuilder keys = new StringBuilder();
        for (int u = 0; u < units; ++u) {
          long unit = engine.getTokenInputUnit(token, u);
          isTrue(unit != 0, "unit");
          Range unitRange = engine.getInputUnitRange(unit);
          isTrue(
              unitRange.startVertexIndex >= range.startVertexIndex
                  && unitRange.endVertexIndex <= range.endVertexIndex,
              "unit within its token");
          keys.append(engine.getInputUnitString(unit));
          isTrue(engine.getInputUnitConfidentString(unit) != null, "unit confident text");
          engine.isInputUnitConfident(unit);
          isFalse(engine.isInputUnitEmpty(unit), "a key");
        }
        equal(text, keys.toString(), "the units spell the token");
      }
      equal("nihao", typed.toString(), "the tokens spell the input");

      isTrue(engine.fillTokenCandidateList(new Range(0, 2)), "token candidates");
      isTrue(engine.getTokenCandidateCount() > 0, "some token candidates");
      isTrue(engine.getTokenCandidateString(0) != null, "token candidate text");
      isFalse(engine.getTokenCandidateRange(0).isFailure(), "token candidate range");
      equal(new Range(-1, -1), engine.getTokenCandidateRange(-1), "out of range");

      List<String> candidates = World.candidates(engine);
      isTrue(candidates.contains("你好"), "candidates " + candidates);
      equal("", engine.getCandidateString(candidates.size()), "no candidate past the end");
      equal(new Range(-1, -1), engine.getCandidateRange(-1), "no range before the first");
      int best = candidates.indexOf("你好");
      isFalse(engine.getCandidateRange(best).isFailure(), "candidate range");
      isTrue(engine.getCandidateType(best) != 0, "candidate type");
      engine.isCandidateDuplicated(best);
      isTrue(engine.getCandidateTokenCount(best) > 0, "candidate tokens");
      isTrue(engine.getCandidateToken(best, 0) != 0, "candidate token");
      engine.getCandidatePrimaryDataSource(best);
      engine.isCandidateFromSingleDataSource(best);
      isTrue(engine.getDataSourceIndex(World.id("words")) >= 0, "the word dictionary's index");
      equal(-1, engine.getDataSourceIndex("unknown"), "an unknown dictionary");
      engine.highlightCandidate(best);
      isTrue(engine.getHighlightedCandidate() >= -1, "the highlighted candidate");
      isTrue(engine.selectCandidate(best), "selected");
      isFalse(engine.getConvertedSegmentsRange().isFailure(), "converted range");
      engine.fillPredictionCandidateList();
      equal("", engine.getPredictionCandidateString(-1), "no prediction before the first");
      for (int i = 0; i < engine.getPredictionCandidateCount(); ++i) {
        isTrue(engine.getPredictionCandidateString(i) != null, "prediction text");
      }
      engine.unconvertSegments(World.WHOLE);
      engine.unselectTokens(World.WHOLE);
      engine.deleteCandidate(0);

      long[] selected = {engine.getSegmentToken(engine.getSegment(0), 0)};
      engine.selectTokens(selected);
      engine.selectTokenCandidate(0);
      engine.selectRange(World.WHOLE);
      isTrue(engine.setSeparator(2, 257), "separator set");
      equal(1, engine.getSeparator(2), "its low 8 bits are kept");
      isTrue(engine.delete(new Range(3, Range.DEFAULT_VERTEX)), "deleted back to vertex 3");
      equal(new Range(0, 3), engine.getDecodingRange(), "three keys left");
      equal(4, engine.addInputEdge(3, 4, new ScoredInput("a", 0.0f), 0), "an explicit edge");
      engine.reset();
      equal(new Range(0, 0), engine.getDecodingRange(), "reset");
    }
  }

  static void persistOntoLoadedFile() throws IOException {
    File learned = scratch("user.dict");
    try (EngineFactory factory = World.newFactory(null);
        MutableDictionaryAccessorInterfaceImpl accessor = accessor(factory)) {
      isTrue(accessor.insertOrUpdate(HAO_REN, PINYIN_PAIR, "好人", 3, true, true), "learned");
      isTrue(accessor.persist(learned.getPath()), "first file");
    }
    Files.setPosixFilePermissions(learned.toPath(), PosixFilePermissions.fromString("rw-r-----"));
    try (EngineFactory factory = World.newFactory(null)) {
      isTrue(
          factory
              .getDataManager()
              .enrollDataFile(World.id("learned"), World.USER_DICTIONARY, learned.getPath()),
          "dictionary enrolled by its path");
      try (HmmEngineInterfaceImpl engine = factory.createEngine(World.OWNER, World.USER);
          MutableDictionaryAccessorInterfaceImpl accessor = accessor(factory)) {
        isTrue(World.values(accessor.exportAllEntries()).contains("好人"), "loaded");
        isTrue(
            accessor.insertOrUpdate(new String[] {"ren", "men"}, PINYIN_PAIR, "人们", 2, true, true),
            "second word");
        isTrue(accessor.persist(learned.getPath()), "persisted onto its own file");
        equal(2, new HashSet<>(World.values(accessor.exportAllEntries())).size(), "both words");
        engine.reset();
        equal(6, World.type(engine, "haoren"), "the engine decodes after the persist");
        isTrue(World.candidates(engine).contains("好人"), "and still knows the word");
      }
    }
    equal(
        "rw-r-----",
        PosixFilePermissions.toString(Files.getPosixFilePermissions(learned.toPath())),
        "permissions kept");
    try (EngineFactory factory = World.newFactory(learned);
        MutableDictionaryAccessorInterfaceImpl accessor = accessor(factory)) {
      Set<String> values = new HashSet<>(World.values(accessor.exportAllEntries()));
      isTrue(values.contains("好人") && values.contains("人们"), "the file holds both: " + values);
    }
  }

  static void failedPersist() throws IOException {
    File missing = new File(scratch("unused").getParentFile(), "missing/user.dict");
    try (EngineFactory factory = World.newFactory(null);
        MutableDictionaryAccessorInterfaceImpl accessor = accessor(factory)) {
      isFalse(accessor.persist(missing.getPath()), "no folder to write into");
      isFalse(missing.exists(), "no file made");
      File folder = missing.getParentFile().getParentFile();
      isFalse(accessor.persist(folder.getPath()), "a folder is no dictionary file");
      isTrue(folder.isDirectory(), "the folder stays");
    }
  }

  static void textBeyondTheBasicPlane() throws IOException {
    String owner = "owner\uD83D\uDE00";  // an emoji: four bytes in UTF-8, two chars in Java
    try (EngineFactory factory = World.newFactory(null)) {
      SettingManagerImpl settings = factory.getSettingManager();
      isTrue(
          settings.enrollSettingScheme(owner, World.DEFAULT_USER, World.bytes("settings.bin")),
          "settings of an owner named beyond the BMP");
      try (HmmEngineInterfaceImpl engine = factory.createEngine(owner, World.USER)) {
        equal(5, World.type(engine, "nihao"), "the engine found its settings");
      }
      try (MutableDictionaryAccessorInterfaceImpl accessor = accessor(factory)) {
        String word = "好\uD840\uDC00";  // U+20000
        isTrue(accessor.insertOrUpdate(HAO_REN, PINYIN_PAIR, word, 1, true, true), "stored");
        MutableDictionaryAccessorInterface.Entry[] entries = accessor.exportAllEntries();
        isTrue(World.values(entries).contains(word), "exported whole: " + World.values(entries));
        byte[] utf8 = word.getBytes(StandardCharsets.UTF_8);
        equal(7, utf8.length, "three bytes and four");
      }
    }
  }

  static void accessorOperations() throws IOException {
    File copy = scratch("copy.dict");
    try (EngineFactory factory = World.newFactory(null);
        MutableDictionaryAccessorInterfaceImpl accessor = accessor(factory)) {
      accessor.refreshData();
      isTrue(accessor.insertOrUpdate(HAO_REN, "好人", 2, true), "insert without languages");
      isTrue(accessor.addCount(HAO_REN, PINYIN_PAIR, "好人", 1, true), "counted");
      isTrue(accessor.addCount(HAO_REN, "好人", 1), "counted without languages");
      isTrue(accessor.decreaseCount(HAO_REN, PINYIN_PAIR, "好人", 1), "uncounted");
      isTrue(accessor.decreaseCount(HAO_REN, "好人", 1), "uncounted without languages");
      isTrue(accessor.getDictionarySize() > 0, "size");
      isTrue(accessor.getDictionaryCount() > 0, "count");
      MutableDictionaryAccessorInterface.Entry[] modified = accessor.exportAllModifiedEntries();
      isTrue(World.values(modified).contains("好人"), "modified");
      MutableDictionaryAccessorInterface.Entry entry = modified[World.values(
          modified).indexOf("好人")];
      equal(new String[] {"hao", "ren"}, entry.tokens, "tokens of the entry");
      equal(2, entry.languageIds.length, "languages of the entry");
      isTrue(entry.modified, "marked modified");
      isTrue(accessor.markAsUnmodified(HAO_REN, PINYIN_PAIR, "好人"), "synchronised");
      accessor.markAsUnmodified(HAO_REN, "好人");
      isFalse(World.values(accessor.exportAllModifiedEntries()).contains("好人"), "unmodified");
      accessor.setLastSyncTime(1234567890123L);
      equal(1234567890123L, accessor.getLastSyncTime(), "sync time");
      isTrue(accessor.compact(1000), "compacted");
      isTrue(accessor.duplicateDictionary(), "duplicated");
      isTrue(accessor.persist(copy.getPath()), "the copy persisted");
      isTrue(accessor.removeByTokenAndValue(HAO_REN, PINYIN_PAIR, "好人"), "removed");
      isTrue(accessor.insertOrUpdate(HAO_REN, "好人", 1, true), "stored again");
      isTrue(accessor.removeByTokenAndValue(HAO_REN, "好人"), "removed without languages");
      isTrue(accessor.insertOrUpdate(HAO_REN, "好人", 1, true), "stored once more");
      isTrue(accessor.removeByValue("好人"), "removed by value");
      accessor.insertOrUpdate("你好", 1, true);
      isTrue(accessor.clear(), "cleared");
      equal(0, accessor.exportAllEntries().length, "an empty export");
      isTrue(accessor.newEmptyDictionary(), "new empty dictionary");
      accessor.close();
      accessor.close();
      equal(0L, accessor.handle(), "closed");
      isNull(accessor.exportAllEntries(), "a closed accessor exports nothing");
    }
  }

  static void largeExport() throws IOException {
    String[] syllables = {"ni", "hao", "zhong", "guo", "ren", "men"};
    String[] characters = {"你", "好", "中", "国", "人", "们"};
    int wanted = 100_000;
    Set<String> words = new HashSet<>();
    try (EngineFactory factory = World.newFactory(null);
        MutableDictionaryAccessorInterfaceImpl accessor = accessor(factory)) {
      int[] languages = new int[7];
      java.util.Arrays.fill(languages, PINYIN);
      for (int n = 0; words.size() < wanted; ++n) {
        String[] tokens = new String[7];
        StringBuilder word = new StringBuilder();
        for (int i = 0, rest = n; i < 7; ++i, rest /= 6) {
          tokens[i] = syllables[rest % 6];
          word.append(characters[rest % 6]);
        }
        isTrue(
            accessor.insertOrUpdate(tokens, languages, word.toString(), 1, true, true), "stored");
        words.add(word.toString());
      }
      MutableDictionaryAccessorInterface.Entry[] entries = accessor.exportAllEntries();
      isTrue(entries != null && entries.length >= wanted, "exported");
      equal(words, new HashSet<>(World.values(entries)), "every word exported");
    }
  }
}
