# Runs one libFuzzer target for a fixed number of inputs with a fixed random seed. New inputs go
# to a fresh working folder, so the seed corpus in the source tree stays as it is and every run
# starts alike. A crash, a hang or a leak fails the test and leaves its input in ARTIFACTS.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK} ${ARTIFACTS})
execute_process(
    COMMAND ${FUZZER} -runs=${RUNS} -seed=1 -timeout=10 -max_len=${MAX_LEN}
            -dict=${DICT} -artifact_prefix=${ARTIFACTS}/ -print_final_stats=1
            ${WORK} ${SEEDS}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${result}); the failing input is in ${ARTIFACTS}")
endif()
