package com.plovix.android.apps.inputmethod.libs.hmm;

/**
 * Loads the library beside peer classes whose Range lacks startVertexIndex: the load hook
 * registers the natives, then fails on the missing field, and the VM refuses the library.
 */
public final class LoadWithBrokenRange {
  public static void main(String[] args) {
    try {
      System.load(args[0]);
    } catch (LinkageError expected) {
      System.out.println("refused: " + expected);
      return;
    }
    throw new AssertionError("the library loaded although Range lacks startVertexIndex");
  }
}
