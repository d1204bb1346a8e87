# The engine's parser of on-medium data: the boot-sector classifier of file-system detection.
kv_fuzzer(fuzz_engine_detect ${CMAKE_CURRENT_LIST_DIR}/fuzz_engine_detect.cpp)
target_sources(fuzz_engine_detect PRIVATE ${CMAKE_SOURCE_DIR}/engine/boot_sector.cpp)
target_include_directories(fuzz_engine_detect PRIVATE ${CMAKE_SOURCE_DIR}/engine
                                                      ${CMAKE_SOURCE_DIR}/platform/include)

# The wipe's reading of ext4's superblock for the reserve ext4 sets itself.
kv_fuzzer(fuzz_ext4_reserve ${CMAKE_CURRENT_LIST_DIR}/fuzz_ext4_reserve.cpp)
target_sources(fuzz_ext4_reserve PRIVATE ${CMAKE_SOURCE_DIR}/engine/shred/ext4_reserve.cpp)
target_include_directories(fuzz_ext4_reserve PRIVATE ${CMAKE_SOURCE_DIR}/engine/shred ${CMAKE_SOURCE_DIR}/include)
