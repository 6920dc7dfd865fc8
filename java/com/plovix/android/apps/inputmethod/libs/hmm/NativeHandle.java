package com.plovix.android.apps.inputmethod.libs.hmm;

import java.util.function.LongConsumer;

/**
 * The address of one native object that a peer owns, and the native that destroys it. It reads 0
 * once closed, so every later native call gets the null handle and answers its failure value;
 * closing twice is harmless.
 */
final class NativeHandle {
  private long address;
  private final LongConsumer destroy;

  NativeHandle(long address, LongConsumer destroy) {
    this.address = address;
    this.destroy = destroy;
  }

  synchronized long get() {
    return address;
  }

  synchronized void close() {
    if (address != 0) {
      destroy.accept(address);
      address = 0;
    }
  }
}
