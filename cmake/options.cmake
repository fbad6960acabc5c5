# Language, warnings and instrumentation of everything in the tree.

if(NOT CMAKE_BUILD_TYPE AND PROJECT_IS_TOP_LEVEL)
  set(CMAKE_BUILD_TYPE Release)
endif()

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

add_compile_options(-Wall -Wextra -Wshadow -Wundef $<$<BOOL:${VAZURIZOR_WERROR}>:-Werror>)

# Fused multiply-add would make rate control differ between the architectures.
add_compile_options(-ffp-contract=off)

# The code tables are built by the compiler.
add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,Clang>:-fconstexpr-steps=100000000>
                    $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-fconstexpr-ops-limit=1000000000>)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  add_compile_options(-march=x86-64-v2)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "aarch64|arm64")
  # Out-of-line atomics bring a static constructor with them.
  add_compile_options(-mno-outline-atomics)
else()
  message(FATAL_ERROR "vazurizor builds for arm64 and x86-64, not for ${CMAKE_SYSTEM_PROCESSOR}")
endif()

if(VAZURIZOR_SANITIZE)
  add_compile_options(-fsanitize=${VAZURIZOR_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VAZURIZOR_SANITIZE})
endif()
