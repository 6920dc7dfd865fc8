package com.plovix.android.apps.inputmethod.libs.hmm;

/** A Range without the field that the load hook looks up: loading the library must fail. */
public final class Range {
  public final int start;
  public final int endVertexIndex;

  public Range(int start, int endVertexIndex) {
    this.start = start;
    this.endVertexIndex = endVertexIndex;
  }
}
