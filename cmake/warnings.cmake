# Warnings for our own targets: call qor_warnings(<target>).
function(qor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
