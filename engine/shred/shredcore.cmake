# The secure-delete routines as one static library, so the shell extension and the tests build the engine's
# own code rather than a copy. (The engine compiles the same source into salvor.)
if(NOT TARGET kvshredcore)
  add_library(kvshredcore STATIC ${CMAKE_CURRENT_LIST_DIR}/shred.cpp)
  kv_target_defaults(kvshredcore)
  target_include_directories(kvshredcore PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(kvshredcore PUBLIC kvplatform)
endif()
