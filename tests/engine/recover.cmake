# Tests of the recovery exports, the partition listing and search, the partition scan and drive images.
# The scripted plug-ins live in programs/recover; each test links the ones it needs, with the real blockrw,
# into a program folder of its own.
kv_fake_module(recover fsfat12 fake_recover_plugin.cpp)
kv_fake_module(recover fsfat16 fake_recover_plugin.cpp)
kv_fake_module(recover fsfat32 fake_recover_plugin.cpp)
kv_fake_module(recover fsntfs fake_recover_plugin.cpp FAKE_NTFS)

kv_test(engine_recover_tests
  SOURCES partition_test.cpp recover_test.cpp
  LIBS kvengine salvorsave)
target_compile_definitions(engine_recover_tests PRIVATE KV_FAKE_PROGRAMS="${kv_fake_programs}"
                                                        KV_BIN_DIR="${KV_BIN_DIR}")
target_include_directories(engine_recover_tests PRIVATE ${CMAKE_SOURCE_DIR}/engine)
add_dependencies(engine_recover_tests fake_recover_fsfat12 fake_recover_fsfat16 fake_recover_fsfat32
                 fake_recover_fsntfs fake_full_blockrw blockrw)

# The headless save of found items (empty items made by the save itself), against the same scripted plug-ins.
kv_test(engine_save_found_tests
  SOURCES save_found_test.cpp
  LIBS salvorsave kvengine)
target_compile_definitions(engine_save_found_tests PRIVATE KV_FAKE_PROGRAMS="${kv_fake_programs}"
                                                           KV_BIN_DIR="${KV_BIN_DIR}")
target_include_directories(engine_save_found_tests PRIVATE ${CMAKE_SOURCE_DIR}/engine)
add_dependencies(engine_save_found_tests fake_recover_fsfat32 fake_recover_fsntfs fake_full_blockrw blockrw)
