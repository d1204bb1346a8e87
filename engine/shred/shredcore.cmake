# The secure-delete routines and settings as one static library, so the shell extension and the tests build
# the engine's own code rather than a copy; the engine links the same library.
include(${CMAKE_CURRENT_LIST_DIR}/../names/names.cmake)
if(NOT TARGET kvshredcore)
  add_library(kvshredcore STATIC ${CMAKE_CURRENT_LIST_DIR}/shred.cpp ${CMAKE_CURRENT_LIST_DIR}/no_replace_rename.cpp
              ${CMAKE_CURRENT_LIST_DIR}/sd_settings.cpp)
  kv_target_defaults(kvshredcore)
  target_include_directories(kvshredcore PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(kvshredcore PUBLIC kvplatform kvnames)
endif()

# The wipe's file and device work without the engine's job frame, for the tests.
if(NOT TARGET kvwipecore)
  add_library(kvwipecore STATIC ${CMAKE_CURRENT_LIST_DIR}/wipe.cpp ${CMAKE_CURRENT_LIST_DIR}/ext4_reserve.cpp)
  kv_target_defaults(kvwipecore)
  target_include_directories(kvwipecore PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(kvwipecore PUBLIC kvplatform kvscansettings)
endif()
