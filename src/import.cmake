# The payroll import without its window.
target_sources(nominas_data PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/data/LibroIrpf.cpp)

add_library(nominas_import STATIC
  import/RegistroNomina.cpp
  import/ProcesoImportacion.cpp
)
target_include_directories(nominas_import PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(nominas_import PUBLIC nominas_data nominas_banderas)
