package keylattice.loading;

/**
 * Loads the library into a VM whose class path holds none of the peer classes: the load hook
 * must report success and register nothing.
 */
public final class LoadWithoutPeers {
  public static void main(String[] args) throws Exception {
    try {
      Class.forName("com.plovix.android.apps.inputmethod.libs.hmm.EngineFactory");
      throw new AssertionError("the peer classes must not be on the class path");
    } catch (ClassNotFoundException expected) {
      // As it should be.
    }
    System.load(args[0]);
    System.out.println("loaded without the peer classes");
  }
}
