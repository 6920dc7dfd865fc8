package com.plovix.android.apps.inputmethod.libs.hmm;

/**
 * A range of input vertices, from {@code startVertexIndex} to {@code endVertexIndex}. In an
 * argument, {@link #DEFAULT_VERTEX} at either end stands for the vertex that the operation names
 * as its default (usually the last one); a failed operation answers (-1, -1).
 */
public final class Range {
  /** Stands for an operation's default vertex. */
  public static final int DEFAULT_VERTEX = 32767;

  public final int startVertexIndex;
  public final int endVertexIndex;

  public Range(int startVertexIndex, int endVertexIndex) {
    this.startVertexIndex = startVertexIndex;
    this.endVertexIndex = endVertexIndex;
  }

  /** Whether this is the failure value (-1, -1). */
  public boolean isFailure() {
    return startVertexIndex == -1 && endVertexIndex == -1;
  }

  @Override
  public boolean equals(Object other) {
    if (!(other instanceof Range)) {
      return false;
    }
    Range range = (Range) other;
    return startVertexIndex == range.startVertexIndex && endVertexIndex == range.endVertexIndex;
  }

  @Override
  public int hashCode() {
    return startVertexIndex * 31 + endVertexIndex;
  }

  @Override
  public String toString() {
    return "(" + startVertexIndex + ", " + endVertexIndex + ")";
  }
}
