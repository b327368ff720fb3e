# One folder of code = one area: its .cpp files (tests and benchmarks aside)
# make the library kobu_<name>; its *.test.cpp files make one test program,
# kobu_<name>_tests, registered with ctest. New files are picked up on the next
# build without touching any CMakeLists.
#
#   kobu_area(NAME theory DIR engine/theory [DEPS ...] [TEST_DEPS ...]
#             [EXCLUDE file.cpp ...] [RECURSE] [GUI_TESTS] [CLIPBOARD pattern]
#             [OWN_DISPLAY pattern] [OWN_BUS pattern])
#
# GUI_TESTS marks a test program that needs a display; scripts/test runs the
# whole ctest under xvfb-run, so it only affects labels.
# CLIPBOARD names the tests (a gtest filter pattern) that use the display's
# clipboard: every test of a ctest run shares one display, and so one
# clipboard, so ctest runs no two of them at once.
# OWN_DISPLAY names the tests that each run on an X display of their own (the
# test main starts one, see KOBU_TEST_OWN_DISPLAY), with its own keyboard
# focus and clipboard: those that need the focus (on the shared display any
# other test's window takes it as it shows), and those that need the display
# quiet.
# OWN_BUS names the tests that each run on a private D-Bus session bus of
# their own (the test main runs them under dbus-run-session, see
# KOBU_TEST_OWN_BUS), where they start the services they talk to.
function(kobu_area)
  cmake_parse_arguments(A "GUI_TESTS;RECURSE" "NAME;DIR;CLIPBOARD;OWN_DISPLAY;OWN_BUS" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  set(dir "${CMAKE_SOURCE_DIR}/${A_DIR}")
  set(glob GLOB)
  if(A_RECURSE)
    set(glob GLOB_RECURSE)
  endif()
  file(${glob} sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  list(FILTER sources EXCLUDE REGEX "\\.(test|bench)\\.cpp$")
  foreach(ex IN LISTS A_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${ex}$")
  endforeach()
  set(lib kobu_${A_NAME})
  if(sources)
    add_library(${lib} STATIC ${sources})
    target_link_libraries(${lib} PUBLIC ${A_DEPS} kobu_warnings)
    target_include_directories(${lib} PUBLIC
      "${CMAKE_SOURCE_DIR}/engine/include" "${dir}")
  else()
    add_library(${lib} INTERFACE)
    target_link_libraries(${lib} INTERFACE ${A_DEPS})
    target_include_directories(${lib} INTERFACE
      "${CMAKE_SOURCE_DIR}/engine/include" "${dir}")
  endif()

  if(KOBU_BUILD_TESTS)
    file(${glob} tests CONFIGURE_DEPENDS "${dir}/*.test.cpp")
    if(tests)
      set(exe ${lib}_tests)
      add_executable(${exe} ${tests})
      target_link_libraries(${exe} PRIVATE ${lib} ${A_TEST_DEPS} kobu_test_main)
      target_compile_options(${exe} PRIVATE ${KOBU_SANITIZE_TEST_OPTIONS})
      set(label engine)
      if(A_GUI_TESTS)
        set(label gui)
      endif()
      # A filter is "included:patterns-excluded:patterns".
      set(apart "")
      if(A_OWN_BUS)
        set(apart "${A_OWN_BUS}")
        gtest_discover_tests(${exe}
          DISCOVERY_MODE PRE_TEST
          DISCOVERY_TIMEOUT 60
          TEST_FILTER "${A_OWN_BUS}"
          PROPERTIES LABELS ${label} TIMEOUT 600 ENVIRONMENT KOBU_TEST_OWN_BUS=1)
      endif()
      if(A_OWN_DISPLAY)
        set(display "${A_OWN_DISPLAY}")
        if(apart)
          string(APPEND display "-${apart}")
        endif()
        gtest_discover_tests(${exe}
          DISCOVERY_MODE PRE_TEST
          DISCOVERY_TIMEOUT 60
          TEST_FILTER "${display}"
          PROPERTIES LABELS ${label} TIMEOUT 600 ENVIRONMENT KOBU_TEST_OWN_DISPLAY=1)
        if(apart)
          string(APPEND apart ":")
        endif()
        string(APPEND apart "${A_OWN_DISPLAY}")
      endif()
      if(A_CLIPBOARD)
        set(clipboard "${A_CLIPBOARD}")
        if(apart)
          string(APPEND clipboard "-${apart}")
        endif()
        gtest_discover_tests(${exe}
          DISCOVERY_MODE PRE_TEST
          DISCOVERY_TIMEOUT 60
          TEST_FILTER "${clipboard}"
          PROPERTIES LABELS ${label} TIMEOUT 600 RESOURCE_LOCK display-clipboard)
        if(apart)
          string(APPEND apart ":")
        endif()
        string(APPEND apart "${A_CLIPBOARD}")
      endif()
      set(filter "*")
      if(apart)
        set(filter "-${apart}")
      endif()
      gtest_discover_tests(${exe}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        TEST_FILTER "${filter}"
        PROPERTIES LABELS ${label} TIMEOUT 600)
    endif()
  endif()
endfunction()

add_library(kobu_warnings INTERFACE)
target_compile_options(kobu_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
