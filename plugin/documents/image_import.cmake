# Image import (2055): pages of the image library as image pages of a new PDF. Included by the
# plug-in's CMake file. The library itself is loaded at run time from the plug-in's folder.
target_sources(qbsupport_core PRIVATE
               ${CMAKE_CURRENT_LIST_DIR}/dib_page.cpp
               ${CMAKE_CURRENT_LIST_DIR}/image_import.cpp
               ${CMAKE_CURRENT_LIST_DIR}/image_library.cpp
               ${CMAKE_CURRENT_LIST_DIR}/image_page.cpp
               ${CMAKE_CURRENT_LIST_DIR}/import_progress.cpp)
target_include_directories(qbsupport_core PRIVATE ${CMAKE_SOURCE_DIR}/imagelib/include)
add_dependencies(qbsupport_core Plexi)
