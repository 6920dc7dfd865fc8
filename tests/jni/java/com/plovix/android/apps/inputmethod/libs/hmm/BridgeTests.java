package com.plovix.android.apps.inputmethod.libs.hmm;

import java.util.LinkedHashMap;
import java.util.Map;

/**
 * Runs the bridge's tests in this VM: {@code BridgeTests FOREIGN_LIBRARY BUNDLE_LIBRARY WORLD}.
 * Each test prints one line; the exit status is 1 when any failed.
 */
public final class BridgeTests {
  interface Test {
    void run() throws Exception;
  }

  private BridgeTests() {}

  public static void main(String[] args) throws Exception {
    ForeignInputs.load(args[0]);
    World.locate(args[1], args[2]);
    // Registers the natives of the peer classes.
    System.loadLibrary("keylattice");

    Map<String, Test> tests = new LinkedHashMap<>();
    tests.put("null handles: factory and managers", NullHandleTests::factoryAndManagers);
    tests.put("null handles: engine", NullHandleTests::engine);
    tests.put("null handles: accessor", NullHandleTests::accessor);
    tests.put("null arguments", ClientTests::nullArguments);
    tests.put("data and setting managers", ClientTests::managers);
    tests.put("engine without settings", ClientTests::engineWithoutSettings);
    tests.put("a client's life", ClientTests::clientLife);
    tests.put("engine read-out", ClientTests::engineReadOut);
    tests.put("persist onto the loaded file", ClientTests::persistOntoLoadedFile);
    tests.put("failed persist", ClientTests::failedPersist);
    tests.put("text beyond the BMP", ClientTests::textBeyondTheBasicPlane);
    tests.put("accessor operations", ClientTests::accessorOperations);
    tests.put("export of 100,000 entries", ClientTests::largeExport);
    tests.put("bulk input", ForeignInputTests::bulkInput);
    tests.put("bulk input is freed", ForeignInputTests::bulkInputIsFreed);
    tests.put("handwriting", ForeignInputTests::handwriting);

    int failed = 0;
    for (Map.Entry<String, Test> test : tests.entrySet()) {
      try {
        test.getValue().run();
        System.out.println("PASS " + test.getKey());
      } catch (Throwable failure) {
        ++failed;
        System.out.println("FAIL " + test.getKey() + ": " + failure);
        failure.printStackTrace(System.out);
      }
    }
    System.out.println(failed == 0 ? "all passed" : failed + " failed");
    System.exit(failed == 0 ? 0 : 1);
  }
}
