# Payroll import: reading, posting and the batch command, each suite on its own databases.
nominas_test(test_importacion nominas_import nominas_entry)
