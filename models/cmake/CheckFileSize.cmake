# cmake -DFILE=<path> -DEXPECTED=<bytes> -P CheckFileSize.cmake
# Fails the build (and removes the file, so the next build makes it again) when the
# generated file does not have the expected size.
file(SIZE "${FILE}" actual)
if(NOT actual EQUAL EXPECTED)
    file(REMOVE "${FILE}")
    message(FATAL_ERROR "${FILE} has ${actual} bytes, expected ${EXPECTED}")
endif()
