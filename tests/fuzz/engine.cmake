# The engine's parser of on-medium data: the boot-sector classifier of file-system detection.
kv_fuzzer(fuzz_engine_detect ${CMAKE_CURRENT_LIST_DIR}/fuzz_engine_detect.cpp)
target_sources(fuzz_engine_detect PRIVATE ${CMAKE_SOURCE_DIR}/engine/boot_sector.cpp)
target_include_directories(fuzz_engine_detect PRIVATE ${CMAKE_SOURCE_DIR}/engine
                                                      ${CMAKE_SOURCE_DIR}/platform/include)
