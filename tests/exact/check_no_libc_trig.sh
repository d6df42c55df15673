#!/usr/bin/env bash
# Fails when one of the given object files, archives or programs refers to
# the C library's atan2, sin, cos or sincos (or their float, long double and
# internal forms): the game's simulation uses its own (src/exact/).
#
#   tests/exact/check_no_libc_trig.sh NM FILE...
#
# NM is the nm of the build (nm, or llvm-nm for WebAssembly objects). A
# directory stands for the object files under it.
set -euo pipefail
nm_program=$1
shift
files=()
for item in "$@"; do
  if [ -d "$item" ]; then
    while IFS= read -r -d '' object; do files+=("$object"); done < <(find "$item" -name '*.o' -print0)
  else
    files+=("$item")
  fi
done
[ ${#files[@]} -gt 0 ] || { echo "no files to look at" >&2; exit 1; }
status=0
for file in "${files[@]}"; do
  [ -e "$file" ] || { echo "missing: $file" >&2; status=1; continue; }
  found=$("$nm_program" -u "$file" 2>/dev/null |
          grep -E '(^|[[:space:]])_*(atan2|sin|cos|sincos)[fl]?(_finite)?(@[^[:space:]]*)?$' || true)
  if [ -n "$found" ]; then
    echo "$file calls the C library's trigonometry:" >&2
    echo "$found" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "no call of the C library's atan2, sin, cos or sincos in ${#files[@]} files"
exit $status
