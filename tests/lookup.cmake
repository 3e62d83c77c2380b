nominas_test(test_lookup nominas_lookup Qt6::Test)
nominas_test(test_scan nominas_lookup Qt6::Test)
