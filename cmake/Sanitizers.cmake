# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build when QUADDLE_SANITIZE is on.
if(QUADDLE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
endif()
