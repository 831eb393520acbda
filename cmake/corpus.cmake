# The corpus: real hex tables from other projects, kept outside the
# repository because of their licences. Tests that use them find the
# folder in the environment variable HEXTAB_CORPUS, which
# hextab_test_uses_corpus() sets for them.
#
#   HEXTAB_CORPUS          the folder (default: the environment's
#                          HEXTAB_CORPUS at the first configure, else
#                          shared/corpus beside the checkout)
#   HEXTAB_REQUIRE_CORPUS  OFF: without the folder those tests report
#                          themselves skipped; ON (CI): configuring fails
#                          without it, and so does a test that misses it
#   HEXTAB_CORPUS_FOUND    set here: whether the folder is there
if(DEFINED ENV{HEXTAB_CORPUS})
  set(hextab_default_corpus "$ENV{HEXTAB_CORPUS}")
else()
  set(hextab_default_corpus "${PROJECT_SOURCE_DIR}/../shared/corpus")
endif()
set(HEXTAB_CORPUS "${hextab_default_corpus}" CACHE PATH "Folder of real hex tables for the corpus tests")
# CI sets it in the environment, so that the same workflow presets a user
# runs serve there too.
if(DEFINED ENV{HEXTAB_REQUIRE_CORPUS})
  set(hextab_default_require_corpus "$ENV{HEXTAB_REQUIRE_CORPUS}")
else()
  set(hextab_default_require_corpus OFF)
endif()
option(HEXTAB_REQUIRE_CORPUS "Fail, rather than skip the corpus tests, without the corpus"
       ${hextab_default_require_corpus})

if(IS_DIRECTORY "${HEXTAB_CORPUS}")
  set(HEXTAB_CORPUS_FOUND ON)
  message(STATUS "Corpus of real tables: ${HEXTAB_CORPUS}")
elseif(HEXTAB_REQUIRE_CORPUS)
  message(FATAL_ERROR "HEXTAB_REQUIRE_CORPUS is ON but there is no corpus folder at "
                      "'${HEXTAB_CORPUS}': set HEXTAB_CORPUS to the folder of real tables.")
else()
  set(HEXTAB_CORPUS_FOUND OFF)
  message(STATUS "No corpus of real tables at '${HEXTAB_CORPUS}': the tests that use them "
                 "will report themselves skipped (set HEXTAB_CORPUS to the folder to run them)")
endif()

# hextab_test_uses_corpus(TEST...): the tests get HEXTAB_CORPUS in their
# environment. A test without the folder exits with status 77, which ctest
# shows as skipped; with HEXTAB_REQUIRE_CORPUS it is told so
# (HEXTAB_REQUIRE_CORPUS=1) and fails instead. Call it in the folder that
# adds the tests.
function(hextab_test_uses_corpus)
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT "HEXTAB_CORPUS=${HEXTAB_CORPUS}")
  if(HEXTAB_REQUIRE_CORPUS)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT "HEXTAB_REQUIRE_CORPUS=1")
  else()
    set_property(TEST ${ARGN} PROPERTY SKIP_RETURN_CODE 77)
  endif()
endfunction()
