# Fills licenses/notice.txt.in with licence texts and library versions, and writes it to `output`.
function(quovix_write_notice output)
  foreach(name mit bsd2 bsd3 boost curl isc libpng zlib)
    file(READ ${PROJECT_SOURCE_DIR}/licenses/${name}.txt ${name}_text)
  endforeach()
  file(READ /usr/share/common-licenses/Apache-2.0 apache_text)
  file(READ /usr/share/common-licenses/LGPL-2.1 lgpl_text)
  file(READ /usr/share/common-licenses/GPL-2 gpl2_text)
  file(READ /usr/share/common-licenses/GPL-3 gpl3_text)
  file(READ ${PROJECT_SOURCE_DIR}/node_modules/turndown/LICENSE turndown_text)
  file(READ ${PROJECT_SOURCE_DIR}/node_modules/turndown-plugin-gfm/LICENSE turndown_gfm_text)
  # pkg-config knows no version of these. A package may be installed for several architectures.
  foreach(package libre2-dev libprotozero-dev libc6 libgcc-s1)
    execute_process(COMMAND dpkg-query -W -f "\${source:Upstream-Version}\n" ${package}
      OUTPUT_VARIABLE releases)
    string(REGEX MATCH "^[^\n]*" ${package}_release "${releases}")
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/licenses/notice.txt.in ${output} @ONLY)
endfunction()
