# Payroll import: reading, posting and the batch command, each suite on its own databases.
nominas_test(test_importacion nominas_import nominas_entry)
nominas_test(test_importacion_contabilizar nominas_import nominas_entry)
nominas_test(test_importacion_comando nominas_import nominas_entry)
if(TARGET nominas_comandos)
  target_link_libraries(test_importacion_comando PRIVATE nominas_comandos)
else()
  target_sources(test_importacion_comando PRIVATE ${PROJECT_SOURCE_DIR}/app/Importar.cpp)
  target_include_directories(test_importacion_comando PRIVATE ${PROJECT_SOURCE_DIR}/app)
endif()

# Record parsing under arbitrary bytes: the seeds always run as a test; with clang the same
# source is a libFuzzer target (`cmake --build <dir> --target fuzz_registro_nomina`, then run
# bin/fuzz_registro_nomina).
nominas_test(test_importacion_fuzz nominas_import)
find_program(NOMINAS_CLANGXX NAMES clang++)
if(NOMINAS_CLANGXX)
  set(_fuzz ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/fuzz_registro_nomina)
  add_custom_command(OUTPUT ${_fuzz}
    COMMAND ${NOMINAS_CLANGXX} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -DNOMINAS_FUZZ
            -I${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/test_importacion_fuzz.cpp
            ${PROJECT_SOURCE_DIR}/src/import/RegistroNomina.cpp -o ${_fuzz}
    DEPENDS test_importacion_fuzz.cpp ${PROJECT_SOURCE_DIR}/src/import/RegistroNomina.cpp
            ${PROJECT_SOURCE_DIR}/src/import/RegistroNomina.h
    COMMENT "libFuzzer target for payroll records")
  add_custom_target(fuzz_registro_nomina DEPENDS ${_fuzz})
endif()
nominas_test(test_importacion_asientos nominas_import nominas_entry)
nominas_test(test_importacion_interrumpida nominas_comandos)
target_compile_definitions(test_importacion_interrumpida PRIVATE NOMINAS_BIN="$<TARGET_FILE:nominas_cli>")
add_dependencies(test_importacion_interrumpida nominas_cli)


# A host written in C loads libnominas.so with dlopen and calls AbrirBaseDeDatos, as the
# accounting application does.
enable_language(C)
add_executable(anfitrion_c anfitrion.c)
target_link_libraries(anfitrion_c PRIVATE ${CMAKE_DL_LIBS})
nominas_test(test_anfitrion)
target_compile_definitions(test_anfitrion PRIVATE NOMINAS_ANFITRION="$<TARGET_FILE:anfitrion_c>"
                           NOMINAS_BIBLIOTECA="$<TARGET_FILE:nominas_lib>")
add_dependencies(test_anfitrion anfitrion_c nominas_lib)
# The other verbs run through the nominas program itself.
target_compile_definitions(test_importacion_comando PRIVATE NOMINAS_BIN="$<TARGET_FILE:nominas_cli>")
add_dependencies(test_importacion_comando nominas_cli)
nominas_test(test_importacion_lotes nominas_import nominas_entry)
