# Run by `cmake --install` (and by CPack): writes the menu entry with the
# launcher's absolute path under the prefix chosen at install time, so that
# the entry works whether or not the games folder is on PATH, e.g. after
# `cmake --install build/release --prefix ~/.local`.
#
# Set by the install rule before this script runs:
#   loopchase_games_dir        games folder, absolute or below the prefix
#   loopchase_entry_template   the entry with @LOOPCHASE_EXEC@ and @LOOPCHASE_TRY_EXEC@
#   loopchase_entry_file       where the configured entry is written first
#   loopchase_applications_dir where it is installed, absolute or below the prefix

if(IS_ABSOLUTE "${loopchase_games_dir}")
  set(launcher "${loopchase_games_dir}/loopchase-launch")
else()
  set(launcher "${CMAKE_INSTALL_PREFIX}/${loopchase_games_dir}/loopchase-launch")
endif()
if(launcher MATCHES "[\n\r\t]")
  message(FATAL_ERROR "the launcher's path '${launcher}' holds a control character, "
                      "which a menu entry cannot name")
endif()

# The values of a desktop entry are strings in which a backslash is written
# twice. Exec= is then a command line: a program path with a blank or one of
# " ` $ \ inside double quotes, those four after a backslash, and % as %%.
string(REPLACE "\\" "\\\\" try_exec "${launcher}")
set(exec "${launcher}")
if(exec MATCHES "[ \"`$\\\\'<>~|&;*?#()]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "${exec}")

set(LOOPCHASE_EXEC "${exec}")
set(LOOPCHASE_TRY_EXEC "${try_exec}")
configure_file("${loopchase_entry_template}" "${loopchase_entry_file}" @ONLY)
if(IS_ABSOLUTE "${loopchase_applications_dir}")
  set(applications "${loopchase_applications_dir}")
else()
  set(applications "${CMAKE_INSTALL_PREFIX}/${loopchase_applications_dir}")
endif()
file(INSTALL DESTINATION "${applications}" TYPE FILE FILES "${loopchase_entry_file}")
