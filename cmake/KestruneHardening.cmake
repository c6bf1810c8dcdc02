# The hardening Debian 12 builds its packages with (dpkg-buildflags with hardening=+all): format
# checks, fortified libc calls, stack protector, read-only relocations bound at load time; position
# independence is on already. None of them touches floating-point code, so the audio is the same.
# Sanitizer builds keep their own instrumentation, and fortified calls need optimisation.
if(NOT KESTRUNE_SANITIZE)
    add_compile_options(
        -Wformat -Werror=format-security
        "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
        -fstack-protector-strong)
    add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
