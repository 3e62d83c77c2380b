# Lookup editor and its search window.
add_library(nominas_lookup STATIC
  components/mqDBEditLookupSrc.cpp
  components/mqScan.cpp
  components/Mayusculas.cpp
  components/recursos/mqDBEditLookupSrc.qrc
)
set_target_properties(nominas_lookup PROPERTIES AUTOMOC ON AUTORCC ON)
target_link_libraries(nominas_lookup PUBLIC nominas_data nominas_widgets Qt6::Widgets)
