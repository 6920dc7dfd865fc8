package com.plovix.android.apps.inputmethod.libs.hmm;

/** The test library that stands in for the producers of bulk input and handwriting lattices. */
final class ForeignInputs {
  private ForeignInputs() {}

  static void load(String path) {
    System.load(path);
  }

  /**
   * A bulk-input vector of one sequence per row of {@code texts}; the engine native that takes
   * it frees it.
   */
  static native long newBulkInput(
      String[][] texts, int[][] languages, float[] scores, float[] secondScores);

  /**
   * A lattice of one column per row of {@code labels}: the cells of column c end at c, start at
   * {@code starts[c][i]} and were recognized from {@code strokes[c][i]}.
   */
  static native long newHandwritingLattice(
      String[][] labels, int[][] starts, boolean[] unchanged, int[][][] strokes);

  static native void deleteHandwritingLattice(long lattice);

  /** The bytes that the process's heap holds in use. */
  static native long heapInUse();
}
