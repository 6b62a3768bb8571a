# Test peers: the KiCad-like nng server, the stand-in nng libraries and the
# client probe.  Everything lands in ${CMAKE_BINARY_DIR}/peers, where the tests
# find it through GRIX_BUILD_DIR:
#   peers/kicad_peer                 the REP server (see kicad_peer.cc)
#   peers/client_probe               one connect + GetOpenDocuments + SaveDocument
#   peers/nng-no-set-ms/libnng.so.1  forwards to nng, lacks nng_socket_set_ms
#   peers/nng-no-strerror/libnng.so.1  lacks nng_strerror
#   peers/nng-no-dial/libnng.so.1    lacks nng_dial
# Only these link nng; the program and its libraries never do.
find_library(GRIX_NNG_LIBRARY nng REQUIRED)
find_path(GRIX_NNG_INCLUDE nng/nng.h REQUIRED)
get_filename_component(GRIX_NNG_REAL ${GRIX_NNG_LIBRARY} REALPATH)
set(GRIX_PEERS_DIR ${CMAKE_BINARY_DIR}/peers)

add_executable(kicad_peer ${CMAKE_CURRENT_LIST_DIR}/kicad_peer.cc)
target_include_directories(kicad_peer PRIVATE ${GRIX_NNG_INCLUDE})
target_link_libraries(kicad_peer PRIVATE ${GRIX_NNG_LIBRARY})
target_compile_options(kicad_peer PRIVATE -Wall -Wextra)
set_target_properties(kicad_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${GRIX_PEERS_DIR})

add_executable(client_probe ${CMAKE_CURRENT_LIST_DIR}/client_probe.cc)
target_include_directories(client_probe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../lib)
target_link_libraries(client_probe PRIVATE grix_kicad)
target_compile_options(client_probe PRIVATE -Wall -Wextra)
set_target_properties(client_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${GRIX_PEERS_DIR})

set(GRIX_NNG_STUBS)
foreach(omit SET_MS STRERROR DIAL)
  string(TOLOWER ${omit} name)
  string(REPLACE "_" "-" name ${name})
  set(stub nng_stub_no_${name})
  add_library(${stub} SHARED ${CMAKE_CURRENT_LIST_DIR}/nng_stub.c)
  target_compile_definitions(${stub} PRIVATE OMIT_${omit} NNG_REAL_LIBRARY="${GRIX_NNG_REAL}")
  target_compile_options(${stub} PRIVATE -Wall -Wextra)
  target_link_libraries(${stub} PRIVATE ${CMAKE_DL_LIBS})
  set_target_properties(${stub} PROPERTIES
    PREFIX "lib" OUTPUT_NAME "nng" SUFFIX ".so.1" NO_SONAME ON
    LIBRARY_OUTPUT_DIRECTORY ${GRIX_PEERS_DIR}/nng-no-${name})
  list(APPEND GRIX_NNG_STUBS ${stub})
endforeach()

add_custom_target(grix_peers ALL DEPENDS kicad_peer client_probe ${GRIX_NNG_STUBS})
if(TARGET unit_kicad)
  add_dependencies(unit_kicad grix_peers)
  target_sources(unit_kicad PRIVATE ${CMAKE_CURRENT_LIST_DIR}/peer_process.cc)
  target_include_directories(unit_kicad PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endif()
include(${CMAKE_CURRENT_LIST_DIR}/desktop.cmake)
