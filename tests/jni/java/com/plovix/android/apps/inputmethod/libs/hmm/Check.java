package com.plovix.android.apps.inputmethod.libs.hmm;

import java.util.Arrays;
import java.util.Objects;

/** The assertions of the bridge's tests. */
final class Check {
  private Check() {}

  static void isTrue(boolean condition, String what) {
    if (!condition) {
      throw new AssertionError(what);
    }
  }

  static void isFalse(boolean condition, String what) {
    isTrue(!condition, what);
  }

  static void equal(Object expected, Object actual, String what) {
    boolean same =
        expected instanceof Object[] && actual instanceof Object[]
            ? Arrays.deepEquals((Object[]) expected, (Object[]) actual)
            : Objects.equals(expected, actual);
    if (!same) {
      throw new AssertionError(what + ": expected " + show(expected) + ", got " + show(actual));
    }
  }

  static void isNull(Object actual, String what) {
    equal(null, actual, what);
  }

  private static String show(Object value) {
    if (value instanceof Object[]) {
      return Arrays.deepToString((Object[]) value);
    }
    if (value instanceof int[]) {
      return Arrays.toString((int[]) value);
    }
    return String.valueOf(value);
  }
}
