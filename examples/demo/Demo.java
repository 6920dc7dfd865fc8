import com.plovix.android.apps.inputmethod.libs.hmm.DataManagerImpl;
import com.plovix.android.apps.inputmethod.libs.hmm.EngineFactory;
import com.plovix.android.apps.inputmethod.libs.hmm.HmmEngineInterfaceImpl;
import com.plovix.android.apps.inputmethod.libs.hmm.MutableDictionaryAccessorInterfaceImpl;
import com.plovix.android.apps.inputmethod.libs.hmm.Range;
import com.plovix.android.apps.inputmethod.libs.hmm.ScoredInput;
import java.io.BufferedReader;
import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;

/**
 * Types text into the engine of the example data, one key a character, and prints the
 * candidates. A space marks a word boundary.
 *
 * <pre>
 *   Demo DATA_FOLDER                      a tour of the three languages
 *   Demo DATA_FOLDER LANGUAGE [INPUT]     the candidates of INPUT, or of each line of input
 * </pre>
 */
public final class Demo {
  private static final String OWNER = "demo";
  private static final String USER = "default_user";
  // DataInfo.DOUBLE_TRIE_USER_DICTIONARY.
  private static final int USER_DICTIONARY_TYPE = 2;
  // Input type of a typed key, and the separator value of a word boundary.
  private static final int KEYED_INPUT = 0;
  private static final int WORD_BOUNDARY = 2;
  private static final String[] LANGUAGES = {"pinyin", "english", "korean"};
  // The exit status when the data is not compiled yet.
  private static final int NO_DATA = 77;

  private static PrintStream out;

  /** One client of one language's data: a factory with the data and settings enrolled. */
  private static final class Client implements AutoCloseable {
    final EngineFactory factory = new EngineFactory();
    final String userDictionary;
    final HmmEngineInterfaceImpl engine;

    /** The user dictionary comes from `userFile` when it exists, else starts empty. */
    Client(File folder, String language, File userFile) throws IOException {
      DataManagerImpl data = factory.getDataManager();
      userDictionary = language + "_user";
      byte[] dataScheme = Files.readAllBytes(new File(folder, "data.scheme").toPath());
      byte[] settings = Files.readAllBytes(new File(folder, "settings.scheme").toPath());
      boolean enrolled =
          data.enrollDataScheme(dataScheme)
              && (userFile != null && userFile.exists()
                  ? data.enrollDataFile(userDictionary, USER_DICTIONARY_TYPE, userFile.getPath())
                  : data.enrollEmptyMutableDict(userDictionary, USER_DICTIONARY_TYPE, 0))
              && factory.getSettingManager().enrollSettingScheme(OWNER, USER, settings);
      if (!enrolled) {
        factory.close();
        throw new IOException("The data of " + folder + " doesn't enrol");
      }
      engine = factory.createEngine(OWNER, USER);
    }

    /** Types the text from an empty input and returns the candidates, best first. */
    List<String> type(String text) {
      engine.reset();
      int[] characters = text.codePoints().toArray();
      for (int character : characters) {
        if (character == ' ') {
          engine.setSeparator(engine.getDecodingRange().endVertexIndex, WORD_BOUNDARY);
          continue;
        }
        ScoredInput key = new ScoredInput(new String(Character.toChars(character)), 0.0f);
        if (engine.append(new ScoredInput[] {key}, KEYED_INPUT) < 0) break;
      }
      List<String> candidates = new ArrayList<>();
      if (engine.fillCandidateList(new Range(0, Range.DEFAULT_VERTEX))) {
        for (int i = 0; i < engine.getCandidateCount(); ++i) {
          candidates.add(engine.getCandidateString(i));
        }
      }
      return candidates;
    }

    /** Teaches the word and writes the user dictionary to the file. */
    boolean learn(String word, File userFile) {
      try (MutableDictionaryAccessorInterfaceImpl accessor =
          factory.createMutableDictionaryAccessor(OWNER, USER, userDictionary)) {
        if (accessor == null || !accessor.insertOrUpdate(word, 5, true)) return false;
        return accessor.persist(userFile.getPath());
      }
    }

    @Override
    public void close() {
      engine.close();
      factory.close();
    }
  }

  private static boolean known(String language) {
    for (String known : LANGUAGES) {
      if (known.equals(language)) return true;
    }
    return false;
  }

  private static void show(Client client, String input, int count) {
    List<String> candidates = client.type(input);
    List<String> best = candidates.subList(0, Math.min(count, candidates.size()));
    out.println("  " + input + " -> " + String.join(" | ", best));
  }

  private static void tour(File root) throws IOException {
    String[][] samples = {
      {"pinyin", "nihaoshijie", "woaibeijingtiananmen", "zhongguorenmin", "nihaoshij"},
      {"english", "hello world", "helo world", "tge", "beautif"},
      {"korean", "ㅎㅏㄴㄱㅜㄱ ㅅㅏㄹㅏㅁ", "ㄷㅔㅂㅣㅇㅏㄴ", "ㅎㄴㄱㅜㄱ"},
    };
    for (String[] sample : samples) {
      out.println(sample[0] + ":");
      try (Client client = new Client(new File(root, sample[0]), sample[0], null)) {
        for (int i = 1; i < sample.length; ++i) show(client, sample[i], 3);
      }
    }
    // A word learned, written to a file, and found again by a new client that loads the file.
    File userFile = File.createTempFile("keylattice-demo-", ".dict");
    try {
      Files.delete(userFile.toPath());
      out.println("learning 你好世杰 (nihaoshijie):");
      try (Client client = new Client(new File(root, "pinyin"), "pinyin", userFile)) {
        out.println("  learned and persisted: " + client.learn("你好世杰", userFile));
      }
      try (Client client = new Client(new File(root, "pinyin"), "pinyin", userFile)) {
        out.println("  after loading " + userFile.length() + " bytes of user dictionary:");
        show(client, "nihaoshijie", 3);
      }
    } finally {
      Files.deleteIfExists(userFile.toPath());
    }
  }

  private static void candidates(Client client, String input) {
    for (String candidate : client.type(input)) out.println(candidate);
  }

  public static void main(String[] args) throws IOException {
    out = new PrintStream(System.out, true, "UTF-8");
    if (args.length < 1 || (args.length >= 2 && !known(args[1])) || args.length > 3) {
      System.err.println("usage: scripts/demo [pinyin|english|korean [INPUT]]");
      System.exit(2);
    }
    File root = new File(args[0]);
    for (String language : args.length == 1 ? LANGUAGES : new String[] {args[1]}) {
      if (!new File(new File(root, language), "data.scheme").exists()) {
        System.err.println("No compiled data in " + root + " (scripts/build-data compiles it)");
        System.exit(NO_DATA);
      }
    }
    if (args.length == 1) {
      tour(root);
      return;
    }
    try (Client client = new Client(new File(root, args[1]), args[1], null)) {
      if (args.length == 3) {
        candidates(client, args[2]);
        return;
      }
      BufferedReader lines =
          new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
      for (String line = lines.readLine(); line != null; line = lines.readLine()) {
        candidates(client, line);
      }
    }
  }
}
