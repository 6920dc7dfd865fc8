# Cross-building for 64-bit ARM Linux with Debian's cross compiler. The arm64 libraries that the
# build links (protobuf, marisa, googletest) come from a folder of unpacked Debian packages,
# KEYLATTICE_ARM64_SYSROOT, that scripts/test-arm64 fills; the C and C++ runtimes come with the
# cross compiler. Programs built for the tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triplet aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})

set(KEYLATTICE_ARM64_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build/arm64-sysroot/root"
    CACHE PATH "Unpacked arm64 packages that the cross build links with")
cmake_path(NORMAL_PATH KEYLATTICE_ARM64_SYSROOT)

# Libraries, headers and package files from the arm64 folder only; programs that run during the
# build (protoc) from the host.
set(CMAKE_FIND_ROOT_PATH ${KEYLATTICE_ARM64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The bridge compiles against the Java VM's jni.h, which the host's JDK provides and which is the
# same on every Linux processor. The JNI module also insists on the VM's libraries, which the
# library never links: the host's stand in for them.
find_program(KEYLATTICE_HOST_JAVAC javac REQUIRED)
file(REAL_PATH ${KEYLATTICE_HOST_JAVAC} host_javac)
cmake_path(GET host_javac PARENT_PATH host_jdk)
cmake_path(GET host_jdk PARENT_PATH host_jdk)
set(JAVA_INCLUDE_PATH ${host_jdk}/include CACHE PATH "")
set(JAVA_INCLUDE_PATH2 ${host_jdk}/include/linux CACHE PATH "")
set(JAVA_AWT_INCLUDE_PATH ${host_jdk}/include CACHE PATH "")
set(JAVA_JVM_LIBRARY ${host_jdk}/lib/server/libjvm.so CACHE FILEPATH "")
set(JAVA_AWT_LIBRARY ${host_jdk}/lib/libjawt.so CACHE FILEPATH "")

# The linker resolves the libraries' own dependencies in the arm64 folder too.
set(arm64_library_dirs
    ${KEYLATTICE_ARM64_SYSROOT}/usr/lib/${triplet} ${KEYLATTICE_ARM64_SYSROOT}/lib/${triplet})
list(JOIN arm64_library_dirs ":" arm64_library_path)
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,-rpath-link,${arm64_library_path}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -Wl,-rpath-link,${arm64_library_path}")

# ctest runs every test program under qemu-user, with the cross compiler's runtime as the root of
# its loader and the arm64 folder on its library path. A program run from inside qemu-user must
# be one of the host's: a test that starts a fresh copy of its own program can't run here, and
# the arm64 test preset leaves it out, with the tests of the bridge that a Java VM of the host
# runs, since that VM can't load an arm64 library.
find_program(KEYLATTICE_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${KEYLATTICE_QEMU_AARCH64} -L /usr/${triplet} -E LD_LIBRARY_PATH=${arm64_library_path})
