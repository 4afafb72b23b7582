# Writes the build's revision records (cmake -P): the game, the shared library, the engine and the external
# libraries all live in this one repository, so the four records name the same commit. Without git, or outside a
# checkout, every text is "unknown" and the count 0. The file is replaced only when its text changes.
# Arguments: -DSOURCE_DIR=<repository> -DOUTPUT=<file>
set(long_hash "unknown")
set(short_hash "unknown")
set(timestamp "unknown")
set(branch "unknown")
set(count 0)

find_program(GIT_PROGRAM git)
if(GIT_PROGRAM)
  execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} rev-parse HEAD
                  OUTPUT_VARIABLE git_hash RESULT_VARIABLE git_result OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(git_result EQUAL 0 AND git_hash MATCHES "^[0-9a-f]+$")
    set(long_hash ${git_hash})
    string(SUBSTRING ${git_hash} 0 7 short_hash)
    execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} log -1 --format=%ci
                    OUTPUT_VARIABLE git_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(git_time)
      set(timestamp ${git_time})
    endif()
    execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} rev-parse --abbrev-ref HEAD
                    OUTPUT_VARIABLE git_branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(git_branch)
      set(branch ${git_branch})
    endif()
    execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} rev-list --count HEAD
                    OUTPUT_VARIABLE git_count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(git_count MATCHES "^[0-9]+$")
      set(count ${git_count})
    endif()
  endif()
endif()

# The branch name reaches a C string: quotes and backslashes must not end it early.
string(REPLACE "\\" "\\\\" branch "${branch}")
string(REPLACE "\"" "\\\"" branch "${branch}")

set(text "// Made by the build from the repository's history; do not edit.\n")
foreach(repository IN ITEMS game marrun kestrom external_libs)
  set(record_branch ${branch})
  if(repository STREQUAL "external_libs")
    set(record_branch "HEAD")
  endif()
  string(APPEND text
         "{\"${repository}\", \"${long_hash}\", \"${short_hash}\", \"${timestamp}\", \"${record_branch}\", ${count}},\n")
endforeach()

file(WRITE ${OUTPUT}.tmp "${text}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
