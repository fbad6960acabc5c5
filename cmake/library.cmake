# The library's objects are compiled once. They make the shared library, and an archive through which the tests reach
# what the shared library hides.

add_library(vazurizor_objects OBJECT)
target_include_directories(vazurizor_objects PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
target_compile_options(vazurizor_objects PRIVATE
  -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-semantic-interposition -ffunction-sections -fdata-sections
  $<$<BOOL:${VAZURIZOR_FUZZ}>:-fsanitize=fuzzer-no-link>)
set_target_properties(vazurizor_objects PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

# vazurizor_sources(FILE...): adds files of the current folder to the library.
function(vazurizor_sources)
  target_sources(vazurizor_objects PRIVATE ${ARGN})
endfunction()

add_library(vazurizor SHARED $<TARGET_OBJECTS:vazurizor_objects>)
add_library(vazurizor::vazurizor ALIAS vazurizor)
target_include_directories(vazurizor INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:include>)
target_link_libraries(vazurizor PRIVATE Threads::Threads m)
target_link_options(vazurizor PRIVATE
  LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/exports.map
  LINKER:--as-needed,--gc-sections,-Bsymbolic-functions
  LINKER:-z,max-page-size=16384,-z,noexecstack,-z,relro,-z,now)
if(NOT VAZURIZOR_SANITIZE)
  # With the C++ run time out of reach, any use of it is a link error.
  target_link_options(vazurizor PRIVATE LINKER:--no-undefined)
  set_target_properties(vazurizor PROPERTIES LINKER_LANGUAGE C)
  set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")
endif()
set_target_properties(vazurizor PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

add_library(vazurizor_internals STATIC EXCLUDE_FROM_ALL $<TARGET_OBJECTS:vazurizor_objects>)
target_include_directories(vazurizor_internals INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(vazurizor_internals INTERFACE Threads::Threads m)
