# Fuzz targets of the platform layer: medium names made into paths, and medium texts converted.
kv_fuzzer(fuzz_safepath ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_safepath.cpp kvplatform)
kv_fuzzer(fuzz_text ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_text.cpp kvplatform)
