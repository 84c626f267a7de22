include_guard(GLOBAL)

# tralvo_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [LABELS l ...])
# One GoogleTest executable; every TEST in it becomes its own CTest test.
function(tralvo_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} dep::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    TRALVO_ASSETS_DIR="${TRALVO_ASSETS_DIR}"
    TRALVO_FIXTURES_DIR="${TRALVO_FIXTURES_DIR}"
    TRALVO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(labels unit)
  if(T_LABELS)
    set(labels ${T_LABELS})
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT 300)
endfunction()
