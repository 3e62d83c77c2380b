# Payroll import: reading, posting and the batch command, each suite on its own databases.
nominas_test(test_importacion nominas_import nominas_entry)
nominas_test(test_importacion_contabilizar nominas_import nominas_entry)
nominas_test(test_importacion_comando nominas_import nominas_entry)
target_sources(test_importacion_comando PRIVATE ${PROJECT_SOURCE_DIR}/app/Importar.cpp)
target_include_directories(test_importacion_comando PRIVATE ${PROJECT_SOURCE_DIR}/app)
