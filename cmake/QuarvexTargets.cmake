# The two ways a target is made here, so that every library and every test
# suite gets the same include path, warnings and test properties.

# quarvex_library(<folder> SOURCES <files...> [PUBLIC <deps...>] [PRIVATE <deps...>])
# The static library quarvex_<folder> of src/<folder>. Its PUBLIC dependencies
# are the layering rule: a folder reaches only what it names there.
function(quarvex_library folder)
  cmake_parse_arguments(arg "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(quarvex_${folder} STATIC ${arg_SOURCES})
  target_include_directories(quarvex_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(quarvex_${folder} PUBLIC ${arg_PUBLIC} PRIVATE quarvex_warnings ${arg_PRIVATE})
endfunction()

# quarvex_test_suite(<name> SOURCES <files...> LINK <deps...>
#                    [OWN_MAIN] [TIMEOUT <seconds>] [LABELS <labels...>]
#                    [THREADED <gtest filter> | LARGE <gtest filter>])
# The GoogleTest binary test_<name>; CTest knows each test by its GoogleTest
# name and labels it <name> plus LABELS. The tests that THREADED selects also
# carry the label "threads": the ThreadSanitizer stage runs those. The tests
# that LARGE selects (gigabytes of data, tens of thousands of files) also
# carry the label "large", so that a slow stage can leave them out.
function(quarvex_test_suite name)
  cmake_parse_arguments(arg "OWN_MAIN" "TIMEOUT;THREADED;LARGE" "SOURCES;LINK;LABELS" ${ARGN})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  set(target test_${name})
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LINK} quarvex_testsupport quarvex_warnings GTest::gtest)
  if(NOT arg_OWN_MAIN)
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  # The suite's labels go on its folder, which passes them to every test in
  # it: gtest_discover_tests would set only the first of a list of labels.
  set_property(DIRECTORY APPEND PROPERTY LABELS ${name} ${arg_LABELS})
  if(arg_THREADED AND arg_LARGE)
    message(FATAL_ERROR "quarvex_test_suite(${name}): THREADED and LARGE do not go together")
  elseif(arg_THREADED)
    set(split_label threads)
    set(split_filter "${arg_THREADED}")
  elseif(arg_LARGE)
    set(split_label large)
    set(split_filter "${arg_LARGE}")
  endif()
  if(split_filter)
    gtest_discover_tests(${target} TEST_FILTER "${split_filter}" TEST_LIST ${target}_${split_label}
      DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${arg_TIMEOUT} LABELS ${split_label})
    gtest_discover_tests(${target} TEST_FILTER "-${split_filter}" TEST_LIST ${target}_others
      DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${arg_TIMEOUT})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${arg_TIMEOUT})
  endif()
endfunction()
