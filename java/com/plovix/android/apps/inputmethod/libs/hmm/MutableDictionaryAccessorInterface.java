package com.plovix.android.apps.inputmethod.libs.hmm;

/**
 * Edits, exports, compacts and persists one user dictionary. Tokens are the source token strings
 * as the user typed them, in word order; where no language ids are given every token is of
 * unknown language. Counts are scaled per stored key by the engine.
 */
public interface MutableDictionaryAccessorInterface extends AutoCloseable {
  /** One exported entry of the dictionary. */
  final class Entry {
    /** The key split back into tokens, in word order; empty for a word stored as itself. */
    public final String[] tokens;
    /** The language of each token. */
    public final int[] languageIds;
    /** The word. */
    public final String value;
    public final int count;
    /** Changed since the last synchronisation. */
    public final boolean modified;
    /** Stored under the key that the user typed, not under a derived one. */
    public final boolean canonical;
    public final int kind;

    public Entry(
        String[] tokens,
        int[] languageIds,
        String value,
        int count,
        boolean modified,
        boolean canonical,
        int kind) {
      this.tokens = tokens;
      this.languageIds = languageIds;
      this.value = value;
      this.count = count;
      this.modified = modified;
      this.canonical = canonical;
      this.kind = kind;
    }
  }

  /** Follows changed settings, a withdrawn dictionary and changed token dictionaries. */
  void refreshData();

  /** Every entry that is not derived; null when the export fails. */
  Entry[] exportAllEntries();

  /** The modified entries that are not derived; null when the export fails. */
  Entry[] exportAllModifiedEntries();

  /** Writes the dictionary file, replacing {@code path} only once the new file is complete. */
  boolean persist(String path);

  /** From {@code maxEntries} stored entries on, cuts the dictionary down. */
  boolean compact(int maxEntries);

  int getDictionarySize();

  int getDictionaryCount();

  long getLastSyncTime();

  void setLastSyncTime(long time);

  boolean insertOrUpdate(
      String[] tokens,
      int[] languageIds,
      String value,
      int count,
      boolean modified,
      boolean isFullyMatch);

  boolean insertOrUpdate(String[] tokens, String value, int count, boolean modified);

  boolean insertOrUpdate(String value, int count, boolean modified);

  boolean addCount(
      String[] tokens, int[] languageIds, String value, int count, boolean isFullyMatch);

  boolean addCount(String[] tokens, String value, int count);

  boolean decreaseCount(String[] tokens, int[] languageIds, String value, int count);

  boolean decreaseCount(String[] tokens, String value, int count);

  boolean markAsUnmodified(String[] tokens, int[] languageIds, String value);

  boolean markAsUnmodified(String[] tokens, String value);

  boolean removeByTokenAndValue(String[] tokens, int[] languageIds, String value);

  boolean removeByTokenAndValue(String[] tokens, String value);

  boolean removeByValue(String value);

  boolean clear();

  /** Continues on a private copy, which engines no longer see. */
  boolean duplicateDictionary();

  /** Continues on a new empty private dictionary. */
  boolean newEmptyDictionary();

  /** Releases the accessor; closing twice is harmless. */
  @Override
  void close();
}
