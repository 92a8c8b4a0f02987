#!/usr/bin/env bash
# The core's stages in data order: no file includes a later stage, and the
# units (a header with its source) of one stage include each other without
# a circle.
set -euo pipefail
cd "$1"
stages=(common io alignment counting scoring quartets tree run)
declare -A order
for i in "${!stages[@]}"; do order[${stages[$i]}]=$i; done

unit_of() {  # include/vesk2/io/x.h, src/io/x.cpp, vesk2/io/x.h and io/x.h are the unit io/x
  local path=${1#include/}
  path=${path#vesk2/}
  path=${path#src/}
  echo "${path%.*}"
}

status=0
edges=""
while IFS= read -r file; do
  from=$(unit_of "$file")
  from_stage=${from%%/*}
  if [ -z "${order[$from_stage]+x}" ]; then
    echo "$file: not in a stage folder"
    status=1
    continue
  fi
  while IFS= read -r included; do
    to=$(unit_of "$included")
    to_stage=${to%%/*}
    [ -n "${order[$to_stage]+x}" ] || continue
    if [ "${order[$to_stage]}" -gt "${order[$from_stage]}" ]; then
      echo "$file includes $included, of the later stage $to_stage"
      status=1
    fi
    if [ "$to_stage" = "$from_stage" ] && [ "$to" != "$from" ]; then edges+="$from $to"$'\n'; fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find include/vesk2 src \( -name '*.h' -o -name '*.cpp' \) | sort)

# tsort names the units of a circle.
if ! printf '%s' "$edges" | tsort > /dev/null; then status=1; fi
exit $status
