# Runs one fuzz target for a fixed number of inputs from a fresh working corpus (seeded from the
# corpus in the source tree), so that every run starts from the same inputs. Targets that need
# files get a scratch directory (in memory when /dev/shm is there) that is removed afterwards,
# also when the target crashed.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
string(MD5 tag "${WORK}")
if(IS_DIRECTORY /dev/shm)
  set(scratch /dev/shm/veldrix-fuzz-${tag})
else()
  set(scratch "${WORK}_scratch")
endif()
file(REMOVE_RECURSE "${scratch}")
file(MAKE_DIRECTORY "${scratch}")
set(ENV{VELDRIX_FUZZ_SCRATCH} "${scratch}")
execute_process(
  COMMAND "${EXE}" -runs=${RUNS} -max_len=4096 -rss_limit_mb=512 -timeout=10 -seed=1
          -artifact_prefix=${ARTIFACTS}/ "${WORK}" "${SEEDS}"
  RESULT_VARIABLE rc)
file(REMOVE_RECURSE "${scratch}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} failed (${rc}); a crashing input is in ${ARTIFACTS}")
endif()
