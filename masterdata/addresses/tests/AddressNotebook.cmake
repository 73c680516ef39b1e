# The address window: its logic and the window offscreen over a demo data root, and the
# multi-user lock against a second process; the account-number allocation headless; the
# invoice-address, extended-address and access-data dialogs.
servalo_add_gtest(masterdata_AddressNotebookTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AddressNotebookTest.cpp ${CMAKE_CURRENT_LIST_DIR}/AccountNumberingTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ADRDialogsTest.cpp ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
  LIBS servalo_masterdata servalo_exchange_openitems servalo_dictionary Qt6::Test TIMEOUT 300)
target_include_directories(masterdata_AddressNotebookTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
