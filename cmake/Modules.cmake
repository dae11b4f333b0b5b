include(GoogleTest)

# ravik_module(<target> <folder>... [DEPS <targets>...])
# A static library of every .cpp under the folders; an interface library while a folder is still empty.
function(ravik_module target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  set(sources "")
  foreach(dir ${ARG_UNPARSED_ARGUMENTS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# ravik_program(<name> <folder> [DEPS ...]): an executable of every .cpp in the folder.
function(ravik_program name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(sources)
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/${dir})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  endif()
endfunction()

# ravik_test(<name> <folder> LINK <targets>...): a GoogleTest program with its cases registered in
# CTest. The helpers the tests share live in tests/support: headers any program may include, the
# game-free stand-in launcher (library ravik_test_support, linked where a test runs the service),
# and tests/support/game, compiled into every test program that links the game.
function(ravik_test name dir)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(support "")
  if("ravik_game" IN_LIST ARG_LINK)
    file(GLOB support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/game/*.cpp)
  endif()
  if(sources)
    add_executable(${name} ${sources} ${support})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest_main GTest::gmock Threads::Threads)
    target_compile_definitions(${name} PRIVATE
      RAVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}" RAVIK_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "RAVIK_DATA_DIR=${CMAKE_SOURCE_DIR}/data")
  endif()
endfunction()
