# Quit while the player's library is being read, with the real Beatwick on a private bus.
add_executable(quit_bench ${CMAKE_CURRENT_LIST_DIR}/quit/QuitDuringLibraryRead.cpp)
target_compile_options(quit_bench PRIVATE ${BEATWICK_WARNINGS})
target_link_libraries(quit_bench PRIVATE beatwick_foundation)
target_compile_definitions(quit_bench PRIVATE BEATWICK_BINARY_DIR="${PROJECT_BINARY_DIR}"
                                              BEATWICK_RESOURCE_DIR="${BEATWICK_RESOURCE_DIR}")
add_dependencies(quit_bench Beatwick beatwick_resources)
