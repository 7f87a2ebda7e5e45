# The compiler flags that every target of the project shares, in one INTERFACE target: warnings on
# (the build stays free of them) and strict Qt: no implicit conversions between text, bytes and
# addresses, no narrowing in signal connections, no Qt keywords, no foreach; string concatenation
# builds once. quaddle_use_project_flags() links it to every target made so far.
add_library(quaddle_flags INTERFACE)
target_compile_options(quaddle_flags INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
    -Wmissing-declarations)
target_compile_definitions(quaddle_flags INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_USE_QSTRINGBUILDER QT_NO_KEYWORDS QT_NO_FOREACH)

# The developers' build turns warnings into errors (CMake's own switch, which a packager can
# override with --compile-no-warning-as-error).
if(QUADDLE_WERROR)
    set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
endif()

# Links quaddle_flags to each target built from this project's sources, in `dir` and below.
function(quaddle_use_project_flags dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            target_link_libraries(${target} PRIVATE quaddle_flags)
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        quaddle_use_project_flags(${subdirectory})
    endforeach()
endfunction()
