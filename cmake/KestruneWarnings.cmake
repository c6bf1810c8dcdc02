# Warnings are errors in our own code; JUCE's headers come in as system includes.
function(kestrune_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wshadow -Wno-error=shadow)
endfunction()
