# zub_add_test(<name> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>])
# Builds one QtTest executable and registers it with ctest in the environment every
# test of this project runs in: offscreen widgets, the Shanghai zone, a UTF-8 locale.
function(zub_add_test name)
    cmake_parse_arguments(ZT "" "" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${ZT_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Core Qt5::Test ${ZT_LIBS})
    if(ZUB_SANITIZE MATCHES "thread")
        # Qt's locks made visible to ThreadSanitizer; exported so that the libraries' calls
        # reach them.
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/sanitizers/tsan_qtsync.cpp)
        target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
        target_link_options(${name} PRIVATE -rdynamic)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    # A sanitizer build runs several times slower, the more so on a busy machine; ThreadSanitizer
    # the slowest.
    set(timeout 300)
    if(ZUB_SANITIZE MATCHES "thread")
        set(timeout 1800)
    elseif(ZUB_SANITIZE)
        set(timeout 900)
    endif()
    # QtTest's own limit for one test function (5 minutes) follows, so that a slow row of a
    # sanitizer build is not cut off before the test's time is up; a test's ENV may set its own.
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${timeout}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Asia/Shanghai;LC_ALL=C.UTF-8;QTEST_FUNCTION_TIMEOUT=${timeout}000;${ZT_ENV}")
endfunction()

