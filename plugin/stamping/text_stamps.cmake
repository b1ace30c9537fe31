# Text stamps: font lookup, measuring and placement, and the font list (2056). Included by the
# plug-in's CMake file.
target_sources(qbsupport_core PRIVATE
               ${CMAKE_CURRENT_LIST_DIR}/host_text.cpp
               ${CMAKE_CURRENT_LIST_DIR}/stamp_fonts.cpp
               ${CMAKE_CURRENT_LIST_DIR}/stamp_matrix.cpp
               ${CMAKE_CURRENT_LIST_DIR}/text_stamp.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../pages/font_list.cpp)
