# Supplier prices: the page of rows, its paging and editing rules, the take-over, the window.
servalo_add_gtest(masterdata_LiefPreisTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LiefPreisTest.cpp ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
  LIBS servalo_masterdata TIMEOUT 120)
target_include_directories(masterdata_LiefPreisTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
