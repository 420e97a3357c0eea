# cmake -DNM=... -DOBJCOPY=... -DINPUT=in.a -DOUTPUT=out.a -DPREFIX=p_ -P prefix_symbols.cmake
# Copies a static library with every global symbol it defines renamed to PREFIX<name>, and every
# reference to those symbols inside it renamed alike, so that it can be linked beside a library
# that defines the same names.
execute_process(COMMAND "${NM}" -g --defined-only "${INPUT}" OUTPUT_VARIABLE listing
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${INPUT}")
endif()
string(REGEX MATCHALL "[0-9a-fA-F]+ [A-Za-z] [^\n]+" entries "${listing}")
set(map "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Za-z] " "" name "${entry}")
  string(APPEND map "${name} ${PREFIX}${name}\n")
endforeach()
if(map STREQUAL "")
  message(FATAL_ERROR "no symbols found in ${INPUT}")
endif()
file(WRITE "${OUTPUT}.syms" "${map}")
execute_process(COMMAND "${OBJCOPY}" "--redefine-syms=${OUTPUT}.syms" "${INPUT}" "${OUTPUT}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJCOPY} failed on ${INPUT}")
endif()
