# The walk that finds a carved camera file's embedded preview (physical-disk recovery).
kv_fuzzer(fuzz_embedded_preview ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_embedded_preview.cpp kvframe)
target_include_directories(fuzz_embedded_preview PRIVATE ${CMAKE_SOURCE_DIR}/plugin)
