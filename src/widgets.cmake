# Run flags of the progress window, without Qt, so non-visual libraries can link them.
add_library(nominas_banderas STATIC dialogs/Banderas.cpp)
target_include_directories(nominas_banderas PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

# Controls of the component library, the common dialogs and the Qt side of the platform seams.
add_library(nominas_widgets STATIC
  platform/ui/QtSeams.cpp
  dialogs/DialogoAviso.cpp
  dialogs/VentanaProgreso.cpp
  dialogs/AyudaRapida.cpp
  components/mqDBGrid.cpp
  components/DisposicionRejilla.cpp
  components/mqBoton.cpp
  components/mqDBDateTimePicker.cpp
  components/mqRadioGroup.cpp
  components/mqDBRadioGroup.cpp
)
set_target_properties(nominas_widgets PROPERTIES AUTOMOC ON)
target_link_libraries(nominas_widgets PUBLIC nominas_data nominas_banderas Qt6::Widgets)
