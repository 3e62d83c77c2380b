find_package(Qt6 REQUIRED COMPONENTS Test)
nominas_test(test_dialogos nominas_widgets Qt6::Test)
nominas_test(test_rejilla nominas_widgets Qt6::Test)
nominas_test(test_controles nominas_widgets Qt6::Test)
