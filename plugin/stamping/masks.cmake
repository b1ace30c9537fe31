# Stamp markers, masks (2102), stamp removal (2069, 2072) and the helpers they share: opening
# a command's PDF file and letting window messages run. Included by the plug-in's CMake file.
target_sources(qbsupport_core PRIVATE
               ${CMAKE_CURRENT_LIST_DIR}/argument_fields.cpp
               ${CMAKE_CURRENT_LIST_DIR}/pde_handles.cpp
               ${CMAKE_CURRENT_LIST_DIR}/markers.cpp
               ${CMAKE_CURRENT_LIST_DIR}/masks.cpp
               ${CMAKE_CURRENT_LIST_DIR}/mask_command.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../pages/open_pdf.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../pages/pump_message.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../pages/remove_stamps.cpp)
