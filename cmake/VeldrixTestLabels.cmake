# Runs inside ctest, after a test executable's tests have been discovered (see veldrix_test_labels
# in VeldrixModule.cmake), and gives every test its labels: the kind of its executable (unit, qt,
# install), and pty and process for the tests whose source file uses a pseudo-terminal or starts
# a child process. Those are not unit tests, so that `ctest -L unit` is the fast set that needs
# neither.
#
# The unit of labelling is the source file: a test file is "pty" or "process" when it, or a test
# header it includes (followed through tests/, e.g. support/sim_process.h), names one of the
# markers below. Every test suite defined in such a file gets the labels, whatever test of the
# suite really needs them; keep tests that start programs in files of their own.
# The file is read when ctest starts, so a change to a test file needs no new configure.

# ctest reads its files under old policies; the functions here keep the ones of their own time.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

# A pseudo-terminal opened by the test, or the simulator program serving one.
set(_veldrix_pty_markers "posix_openpt|openpty|forkpty|PtyPair|SimProcess")
# A child process: the simulator or the veldrix program, any program, or a forked child.
set(_veldrix_process_markers "SimProcess|RunVeldrix|RunProcess|ExclusiveHolder|forkpty")
string(APPEND _veldrix_process_markers "|fork[ \t]*\\(|posix_spawn|QProcess|popen[ \t]*\\(")

# The text of file and of the test headers it includes, transitively (quoted includes found in
# tests_root or beside the including file; headers elsewhere are the program's own and not read).
function(_veldrix_test_text file tests_root out)
  set(todo "${file}")
  set(seen "")
  set(text "")
  while(todo)
    list(POP_FRONT todo f)
    if(f IN_LIST seen OR NOT EXISTS "${f}")
      continue()
    endif()
    list(APPEND seen "${f}")
    file(READ "${f}" t)
    string(APPEND text "${t}")
    get_filename_component(dir "${f}" DIRECTORY)
    string(REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"]+\"" includes "${t}")
    foreach(inc IN LISTS includes)
      string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" name "${inc}")
      foreach(candidate "${tests_root}/${name}" "${dir}/${name}")
        if(EXISTS "${candidate}")
          get_filename_component(candidate "${candidate}" REALPATH)
          list(APPEND todo "${candidate}")
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# tests_var: the variable holding the discovered test names; kind: the executable's label;
# sources: its test files; tests_root: the tests/ folder.
function(veldrix_label_tests tests_var kind sources tests_root)
  foreach(src IN LISTS sources)
    _veldrix_test_text("${src}" "${tests_root}" text)
    set(extra "")
    if(text MATCHES "${_veldrix_pty_markers}")
      list(APPEND extra pty)
    endif()
    if(text MATCHES "${_veldrix_process_markers}")
      list(APPEND extra process)
    endif()
    if(NOT extra)
      continue()
    endif()
    # Only the file itself defines its suites (the headers it includes are support code); a
    # typed suite a header defines is named in ctest by the prefix of the file's instantiation.
    file(READ "${src}" own)
    set(define "(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_TYPED_TEST_SUITE_P)[ \t\r\n]*\\([ \t\r\n]*[A-Za-z0-9_]+")
    string(REGEX MATCHALL "${define}" heads "${own}")
    foreach(head IN LISTS heads)
      string(REGEX REPLACE ".*[( \t\r\n]([A-Za-z0-9_]+)$" "\\1" suite "${head}")
      list(APPEND _labels_${suite} ${extra})
    endforeach()
  endforeach()
  foreach(test IN LISTS ${tests_var})
    # "Suite.Name", "Prefix/Suite.Name/Param", "Suite.Name<Type>", "Suite/0.Name": the suite is
    # one of the parts before the first dot.
    string(REGEX MATCH "^[^.]*" head "${test}")
    string(REPLACE "/" ";" parts "${head}")
    set(extra "")
    foreach(part IN LISTS parts)
      if(DEFINED _labels_${part})
        list(APPEND extra ${_labels_${part}})
      endif()
    endforeach()
    if(extra AND kind STREQUAL "unit")
      set(labels ${extra})
    else()
      set(labels ${kind} ${extra})
    endif()
    list(REMOVE_DUPLICATES labels)
    set_tests_properties("${test}" PROPERTIES LABELS "${labels}")
  endforeach()
endfunction()

cmake_policy(POP)
