# File names and paths: the wildcard matcher and CreatePath as one static library, so the utility library,
# the secure-delete core and the tests build the engine's own code rather than a copy.
if(NOT TARGET kvnames)
  add_library(kvnames STATIC ${CMAKE_CURRENT_LIST_DIR}/match.cpp ${CMAKE_CURRENT_LIST_DIR}/create_path.cpp)
  kv_target_defaults(kvnames)
  target_include_directories(kvnames PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(kvnames PUBLIC kvplatform)  # CreatePath walks through the platform's safe path code
endif()
