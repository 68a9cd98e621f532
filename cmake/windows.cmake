# The Windows build (mingw-w64, run under wine here): every layer but the terminal's, with the
# host layer's Windows half and the Win32 console front end, zidoduva.exe, and one test binary.

if(NOT CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "the Windows build is made with cmake/mingw-w64-x86_64.cmake")
endif()

# Test programs run under wine, in one prefix inside this build.
set(ZD_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
  WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)

add_subdirectory(model)
add_subdirectory(host)
add_subdirectory(console)
# Tests left out: those that set up their fixtures with POSIX calls (pipes and signals, file
# modes, descriptors, mounts, processes of the Linux build, images made by mtools); host/windows/
# and tests/windows/ test the same behaviours of the Windows host with its own means.
set(ZD_WINDOWS_EXCLUDED_TESTS
  "/(dos|fat)/[a-z_0-9]*_test\\.cpp$|/(scripted|dosbox_config|sequence|settings)_test\\.cpp$")
add_subdirectory(fat)
add_subdirectory(dos)
add_subdirectory(interview)
add_subdirectory(output)
add_subdirectory(wincon)
add_subdirectory(app)

if(ZIDODUVA_TESTS)
  enable_testing()
  # googletest from Debian's source package, built here for mingw, without this project's
  # warning flags (they are not googletest's).
  set(ZD_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "googletest's source tree")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ZD_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(target gtest gtest_main)
    set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS -w ${ZIDODUVA_TEST_OPTIMIZATION})
  endforeach()

  # The test helpers that need no POSIX calls.
  add_library(zd_testsupport_windows STATIC ${PROJECT_SOURCE_DIR}/testsupport/temp_dir.cpp
    ${PROJECT_SOURCE_DIR}/testsupport/host_fault_plan.cpp
    ${PROJECT_SOURCE_DIR}/testsupport/text_match.cpp)
  target_include_directories(zd_testsupport_windows PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(zd_testsupport_windows PUBLIC zd_host gtest)

  set(ZD_WINDOWS_LAYERS zd_model zd_host zd_console zd_fat zd_dos zd_interview zd_output zd_wincon zd_app)
  set(ZD_WINDOWS_TEST_SOURCES)
  foreach(layer ${ZD_WINDOWS_LAYERS})
    get_property(tests GLOBAL PROPERTY ZD_TESTS_OF_${layer})
    list(APPEND ZD_WINDOWS_TEST_SOURCES ${tests})
  endforeach()
  list(FILTER ZD_WINDOWS_TEST_SOURCES EXCLUDE REGEX "${ZD_WINDOWS_EXCLUDED_TESTS}")
  file(GLOB windows_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/windows/*_test.cpp)
  list(APPEND ZD_WINDOWS_TEST_SOURCES ${windows_tests})
  add_executable(zidoduva_windows_tests ${ZD_WINDOWS_TEST_SOURCES})
  foreach(target zidoduva_windows_tests zd_testsupport_windows)
    target_compile_options(${target} PRIVATE ${ZIDODUVA_TEST_OPTIMIZATION})
  endforeach()
  target_precompile_headers(zidoduva_windows_tests PRIVATE ${ZD_TEST_PRECOMPILED})
  target_link_libraries(zidoduva_windows_tests PRIVATE ${ZD_WINDOWS_LAYERS} zd_testsupport_windows
    gtest gtest_main)
  # The wine prefix is made once, before any test program starts in it.
  add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} cmd /c exit 0)
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  # One process for the whole suite: every start of a program under wine costs most of a second.
  add_test(NAME zidoduva_windows_tests COMMAND zidoduva_windows_tests --gtest_brief=1)
  set_tests_properties(zidoduva_windows_tests PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED wine)

  # The console front end in a terminal: wine draws the console in a tmux pane.
  add_executable(wincon_probe ${PROJECT_SOURCE_DIR}/testsupport/windows/wincon_probe.cpp)
  target_link_libraries(wincon_probe PRIVATE zd_interview zd_wincon)
  add_test(NAME wincon_in_tmux COMMAND bash
    ${PROJECT_SOURCE_DIR}/testsupport/windows/wincon_tmux_test.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
    $<TARGET_FILE:wincon_probe> $<TARGET_FILE:zidoduva>)
  set_tests_properties(wincon_in_tmux PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED wine)

  # Whole unattended runs beside the Linux build's (the release preset's, built first by the
  # test command).
  set(ZD_LINUX_ZIDODUVA ${PROJECT_SOURCE_DIR}/build/release/zidoduva CACHE FILEPATH
    "the Linux build of the program, which the Windows runs are compared with")
  # Another program holding an image open, as an emulator that has it mounted.
  add_executable(image_holder ${PROJECT_SOURCE_DIR}/testsupport/windows/image_holder.cpp)
  target_link_libraries(image_holder PRIVATE zd_host)
  add_test(NAME whole_runs_beside_linux COMMAND bash
    ${PROJECT_SOURCE_DIR}/testsupport/windows/whole_run_test.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
    $<TARGET_FILE:zidoduva> ${ZD_LINUX_ZIDODUVA} $<TARGET_FILE:image_holder>)
  set_tests_properties(whole_runs_beside_linux PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED wine
    SKIP_RETURN_CODE 77)
endif()
