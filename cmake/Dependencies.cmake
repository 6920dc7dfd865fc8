# Debian's static archives of protobuf and marisa are not position-independent, so the shared
# libraries are linked.
find_package(Threads REQUIRED)
find_package(Protobuf REQUIRED)

find_path(MARISA_INCLUDE_DIR marisa.h REQUIRED)
find_library(MARISA_LIBRARY marisa REQUIRED)
add_library(marisa::marisa UNKNOWN IMPORTED)
set_target_properties(marisa::marisa PROPERTIES
  IMPORTED_LOCATION ${MARISA_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${MARISA_INCLUDE_DIR})
