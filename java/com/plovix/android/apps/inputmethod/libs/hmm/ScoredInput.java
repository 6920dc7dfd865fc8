package com.plovix.android.apps.inputmethod.libs.hmm;

/**
 * One alternative of one input position: what the key produced and its score (a natural-log
 * probability, higher is better). A null {@code inputString} stands for the empty input.
 */
public final class ScoredInput {
  public final String inputString;
  public final float score;

  public ScoredInput(String inputString, float score) {
    this.inputString = inputString;
    this.score = score;
  }

  @Override
  public String toString() {
    return inputString + ":" + score;
  }
}
