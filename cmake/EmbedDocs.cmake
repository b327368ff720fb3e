# Turns the repository's documents into one C++ source holding the constant
# table kobu::library::kEmbeddedDocs (path, text, byte length, in the order
# given). Run at build time:
#   cmake -DROOT=<source root> -DOUT=<file.cpp> -DDOCS=<a;b;...> -P EmbedDocs.cmake
# A listed document that is missing goes in with an empty text, so the build
# and the readers carry on without it. Another table of the same records
# names its header, namespace, table and sources with -DHEADER=, -DSPACE=,
# -DTABLE= and -DABOUT=.
if(NOT DEFINED HEADER)
  set(HEADER "kobu/library/Sheets.h")
endif()
if(NOT DEFINED SPACE)
  set(SPACE "kobu::library")
endif()
if(NOT DEFINED TABLE)
  set(TABLE "kEmbeddedDocs[kEmbeddedDocCount]")
endif()
if(NOT DEFINED ABOUT)
  set(ABOUT "the documents under genres/ and prompts/")
endif()
set(body "")
foreach(doc IN LISTS DOCS)
  set(path "${ROOT}/${doc}")
  set(hex "")
  set(length 0)
  if(EXISTS "${path}")
    file(READ "${path}" hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR length "${hexLength} / 2")
    # Every byte is a \x escape, so no escape can swallow the character after it.
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" hex "${hex}")
  endif()
  string(APPEND body "    { \"${doc}\", \"${hex}\", ${length}u },\n")
endforeach()
file(WRITE "${OUT}.new"
"// Made by cmake/EmbedDocs.cmake from ${ABOUT}.\n"
"#include \"${HEADER}\"\n\n"
"namespace ${SPACE}\n{\n"
"const EmbeddedDoc ${TABLE} = {\n${body}};\n"
"} // namespace ${SPACE}\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
