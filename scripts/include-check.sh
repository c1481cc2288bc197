#!/usr/bin/env bash
# The layer rule of docs/architecture.md: a folder of src/ includes only from
# folders below it. The layers are the numbered list of the document's Layers
# section, lowest first; folders on one line are peers and include none of
# each other, and a subfolder is a folder of its own. Fails on any #include
# "..." of a header under src/ that runs up or sideways between folders, or
# from or into a folder the list does not name, printing file:line and both
# folders.
#   scripts/include-check.sh [--map] [ROOT]
#   --map  prints instead each folder and the folders it includes, and any
#          cycle among them (fails when there is one)
#   ROOT   the tree to check (default: this one), with ROOT/src and
#          ROOT/docs/architecture.md
set -euo pipefail

map=0
if [ "${1:-}" = --map ]; then
  map=1
  shift
fi
root=${1:-"$(dirname "$0")/.."}
cd "$root"
doc=docs/architecture.md
if [ ! -d src ] || [ ! -f "$doc" ]; then
  echo "include check: $PWD has no src/ or $doc" >&2
  exit 2
fi

# Layer of each folder: the numbered lines of the Layers section, each naming
# its folders as `src/<folder>/`.
declare -A rank=()
layer=0
while IFS= read -r line; do
  layer=$((layer + 1))
  for folder in $(grep -o '`src/[^`]*/`' <<<"$line" | tr -d '`'); do
    folder=${folder#src/}
    rank[${folder%/}]=$layer
  done
done < <(awk '/^## /{inside = ($0 == "## Layers")} inside && /^[0-9]+\. /' "$doc")
if [ ${#rank[@]} -eq 0 ]; then
  echo "include check: $doc lists no layers (a numbered list under \"## Layers\")" >&2
  exit 2
fi

# Every quoted include of a header under src/, as "file line from to": the
# path is taken beside the including file first, then from src/.
edges=$(
  find src -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) | sort | while IFS= read -r file; do
    dir=$(dirname "$file")
    { grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true; } | while IFS= read -r hit; do
      number=${hit%%:*}
      target=$(sed 's/^[^"]*"\([^"]*\)".*/\1/' <<<"${hit#*:}")
      if [ -f "$dir/$target" ]; then
        header=$(realpath -m --relative-to=src "$dir/$target")
      elif [ -f "src/$target" ]; then
        header=$(realpath -m --relative-to=src "src/$target")
      else
        continue  # the public header, or a library's
      fi
      from=${dir#src}
      from=${from#/}
      to=$(dirname "$header")
      [ "$from" = "$to" ] || echo "$file $number ${from:-.} $to"
    done
  done
)

if [ "$map" = 1 ]; then
  declare -A includes=()
  while read -r _ _ from to; do
    [ -n "$from" ] || continue
    case " ${includes[$from]:-} " in
      *" $to "*) ;;
      *) includes[$from]="${includes[$from]:-} $to" ;;
    esac
  done <<<"$edges"
  for folder in $(find src -mindepth 1 -type d | sed 's|^src/||' | sort); do
    echo "$folder -> $(tr ' ' '\n' <<<"${includes[$folder]:-}" | sed '/^$/d' | sort | paste -sd " " -)"
  done
  # Depth-first search; a folder met again on the path closes a cycle.
  declare -A state=()
  cycles=0
  visit() {
    local folder=$1 path="$2 $1" next step cycle on
    state[$folder]=open
    for next in ${includes[$folder]:-}; do
      if [ "${state[$next]:-}" = open ]; then
        cycle="" on=0
        for step in $path; do
          [ "$step" = "$next" ] && on=1
          [ "$on" = 1 ] && cycle+="$step -> "
        done
        echo "cycle: $cycle$next"
        cycles=$((cycles + 1))
      elif [ -z "${state[$next]:-}" ]; then
        visit "$next" "$path"
      fi
    done
    state[$folder]=done
  }
  for folder in $(tr ' ' '\n' <<<"${!includes[*]}" | sort); do
    [ -n "${state[$folder]:-}" ] || visit "$folder" ""
  done
  if [ "$cycles" -gt 0 ]; then
    echo "include map: $cycles cycle(s)" >&2
    exit 1
  fi
  echo "include map: no cycle"
  exit 0
fi

violations=0
while read -r file number from to; do
  [ -n "$file" ] || continue
  low=${rank[$to]:-}
  high=${rank[$from]:-}
  if [ -z "$high" ] || [ -z "$low" ]; then
    missing=$from
    [ -n "$high" ] && missing=$to
    why="src/$missing/ is in no layer of $doc"
  elif [ "$low" -gt "$high" ]; then
    why="upward"
  elif [ "$low" -eq "$high" ]; then
    why="sideways, between peers"
  else
    continue
  fi
  echo "$file:$number: $from includes $to ($why)"
  violations=$((violations + 1))
done <<<"$edges"
if [ "$violations" -gt 0 ]; then
  echo "include check: $violations include(s) against the layers of $doc" >&2
  exit 1
fi
echo "include check: every include runs down the layers of $doc"
