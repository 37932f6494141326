# A flood of distributed notices on the session bus, for the quit-during-a-flood run under the
# ThreadSanitizer build (flood-quit.sh).
add_executable(notice_flood ${CMAKE_CURRENT_LIST_DIR}/flood/NoticeFlood.cpp)
target_compile_options(notice_flood PRIVATE ${BEATWICK_WARNINGS})
target_link_libraries(notice_flood PRIVATE beatwick_foundation)
