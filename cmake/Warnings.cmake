# Warnings on for every target of the project; the build stays free of them.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
                    -Woverloaded-virtual -Wmissing-declarations)
if(QUADDLE_WERROR)
    add_compile_options(-Werror)
endif()
