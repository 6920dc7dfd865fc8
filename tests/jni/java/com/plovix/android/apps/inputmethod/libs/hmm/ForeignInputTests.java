package com.plovix.android.apps.inputmethod.libs.hmm;

import static com.plovix.android.apps.inputmethod.libs.hmm.Check.equal;
import static com.plovix.android.apps.inputmethod.libs.hmm.Check.isNull;
import static com.plovix.android.apps.inputmethod.libs.hmm.Check.isTrue;

import java.io.IOException;
import java.util.Arrays;

/** Bulk input and handwriting lattices handed to an engine by native pointer. */
final class ForeignInputTests {
  private ForeignInputTests() {}

  private static long bulk(String[][] texts, float score) {
    int[][] languages = new int[texts.length][];
    float[] scores = new float[texts.length];
    float[] second = new float[texts.length];
    for (int s = 0; s < texts.length; ++s) {
      languages[s] = new int[texts[s].length];
      Arrays.fill(languages[s], 10);
      scores[s] = score;
    }
    return ForeignInputs.newBulkInput(texts, languages, scores, second);
  }

  static void bulkInput() throws IOException {
    try (EngineFactory factory = World.newFactory(null);
        HmmEngineInterfaceImpl engine = factory.createEngine(World.OWNER, World.USER)) {
      // The world's token dictionary matches texts from their end, so bulk tokens come reversed.
      long dumped = bulk(new String[][] {{"in", "oah"}, {}}, -1.0f);
      equal(
          "2 - [{[in, oah],  -1.0000,   0.0000}, {[],  -1.0000,   0.0000}, ]",
          engine.dumpSourceTokenSequenceVectorPointer(dumped),
          "dump");
      // The dump leaves the vector to its owner, who hands it on here.
      Range range = engine.bulkInputWithNativePointer(dumped, new Range(0, Range.DEFAULT_VERTEX));
      equal(new Range(0, 3), range, "two tokens and the final edge");
      equal(range, engine.getDecodingRange(), "the input is the bulk input");
      equal("你好", World.composition(engine), "composition of the bulk input");
      isNull(
          engine.bulkInputWithNativePointer(0, new Range(0, Range.DEFAULT_VERTEX)),
          "no vector");
      isNull(engine.bulkInputWithNativePointer(bulk(new String[][] {{"ni"}}, 0), null), "no range");
      equal(
          "0 - []", engine.dumpSourceTokenSequenceVectorPointer(bulk(new String[0][], 0)), "empty");
    }
  }

  // Vectors handed to a native with handle 0 are freed all the same: many large ones leave the
  // heap where it was. (Under AddressSanitizer the heap is the sanitizer's and reads as empty.)
  static void bulkInputIsFreed() {
    char[] filler = new char[32 * 1024];
    Arrays.fill(filler, 'x');
    String big = new String(filler);
    long before = ForeignInputs.heapInUse();
    for (int i = 0; i < 2000; ++i) {
      long vector = bulk(new String[][] {{big + i}}, 0);
      isNull(HmmEngineInterfaceImpl.nativeBulkInputWithNativePointer(0, vector, World.WHOLE), "");
    }
    long grown = ForeignInputs.heapInUse() - before;
    isTrue(grown < 16L * 1024 * 1024, "the vectors were freed; the heap grew by " + grown);
  }

  /** The input texts of the composition's tokens, in order. */
  private static String composedInput(HmmEngineInterfaceImpl engine) {
    StringBuilder input = new StringBuilder();
    for (int s = 0; s < engine.getSegmentCount(); ++s) {
      long segment = engine.getSegment(s);
      for (int t = 0; t < engine.getSegmentTokenCount(segment); ++t) {
        input.append(engine.getTokenString(engine.getSegmentToken(segment, t)));
      }
    }
    return input.toString();
  }

  static void handwriting() throws IOException {
    try (EngineFactory factory = World.newFactory(null);
        HmmEngineInterfaceImpl engine = factory.createEngine(World.OWNER, World.USER)) {
      // Column 0 is the lattice's first vertex; 你 was written with strokes 0-2, 好 with 3-4.
      long first =
          ForeignInputs.newHandwritingLattice(
              new String[][] {{}, {"你", "尔"}, {"好"}},
              new int[][] {{}, {0, 0}, {1}},
              new boolean[] {false, false, false},
              new int[][][] {{}, {{0, 1, 2}, {0, 1}}, {{3, 4}}});
      try {
        int[] segmentation = new int[4];
        Range range =
            engine.bulkInputWithHandwritingLatticeNativePointer(
                first, new Range(0, Range.DEFAULT_VERTEX), segmentation);
        equal(new Range(0, 2), range, "the lattice's vertices");
        equal("你好", composedInput(engine), "the composition is decoded from the cells");
        equal("[3, 5, 0, 0]", Arrays.toString(segmentation), "stroke boundaries");

        int[] short_ = new int[1];
        engine.bulkInputWithHandwritingLatticeNativePointer(first, new Range(0, 0), short_);
        equal("[3]", Arrays.toString(short_), "a short array takes what fits");
        equal(new Range(-1, -1),
            engine.bulkInputWithHandwritingLatticeNativePointer(first, new Range(9, 0), null),
            "a start beyond the input");
      } finally {
        ForeignInputs.deleteHandwritingLattice(first);
      }

      // The same first column unchanged, the second one rewritten.
      long second =
          ForeignInputs.newHandwritingLattice(
              new String[][] {{}, {"你"}, {"们"}},
              new int[][] {{}, {0}, {1}},
              new boolean[] {true, true, false},
              new int[][][] {{}, {{0, 1, 2}}, {{3}}});
      try {
        int[] segmentation = new int[2];
        Range range =
            engine.bulkInputWithHandwritingLatticeNativePointer(
                second, new Range(0, 0), segmentation);
        equal(new Range(0, 2), range, "vertices after the rewrite");
        equal("[3, 4]", Arrays.toString(segmentation), "strokes after the rewrite");
        equal("你们", composedInput(engine), "the rewritten column");
      } finally {
        ForeignInputs.deleteHandwritingLattice(second);
      }
    }
  }
}
