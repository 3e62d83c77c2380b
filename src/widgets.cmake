# Run flags of the progress window, without Qt, so non-visual libraries can link them.
add_library(nominas_banderas STATIC dialogs/Banderas.cpp)
target_include_directories(nominas_banderas PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
