# Page rendering (1051, 2201), page image files (2051) and page queries and edits (1052-1054,
# 2063-2067). Included by the plug-in's CMake file.
find_package(JPEG REQUIRED)
target_sources(qbsupport_core PRIVATE
               ${CMAKE_CURRENT_LIST_DIR}/jpeg_file.cpp
               ${CMAKE_CURRENT_LIST_DIR}/page_geometry.cpp
               ${CMAKE_CURRENT_LIST_DIR}/page_image_files.cpp
               ${CMAKE_CURRENT_LIST_DIR}/render_commands.cpp
               ${CMAKE_CURRENT_LIST_DIR}/render_target.cpp
               ${CMAKE_CURRENT_LIST_DIR}/reply_bitmap.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../pages/page_queries.cpp)
target_link_libraries(qbsupport_core PRIVATE JPEG::JPEG)
