#!/usr/bin/env bash
# The relative links of README.md and docs/*.md lead somewhere: each names a file or
# folder that exists, and each #anchor a heading of the page it names (the anchors
# as GitHub forms them: lower case, punctuation dropped, spaces as hyphens, a
# repeated heading numbered -1, -2, ...). Links inside code are not links and are
# left alone; addresses with a scheme (https:, mailto:) are not checked.
#
#   tests/docs_links_test.sh SOURCE_DIR
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 SOURCE_DIR" >&2
  exit 2
fi
root=$1
export LC_ALL=C

# The anchors of a page, one a line.
anchors() {
  awk '
    /^```/ { fenced = !fenced; next }
    fenced { next }
    /^#+ / {
      text = $0
      sub(/^#+ +/, "", text)
      sub(/ +#* *$/, "", text)
      text = tolower(text)
      gsub(/[]!"#$%&'\''()*+,.\/:;<=>?@[\\^`{|}~]/, "", text)
      gsub(/ /, "-", text)
      if (text in seen) { seen[text]++; text = text "-" seen[text] } else seen[text] = 0
      print text
    }' "$1"
}

# The links of a page outside code: "LINE TARGET", one a line.
links() {
  awk '
    /^```/ { fenced = !fenced; next }
    fenced || /^(    |\t)/ { next }
    {
      line = $0
      gsub(/`[^`]*`/, "", line)
      while (match(line, /\]\([^)]+\)/)) {
        print NR, substr(line, RSTART + 2, RLENGTH - 3)
        line = substr(line, RSTART + RLENGTH)
      }
    }' "$1"
}

failures=0
checked=0
for page in "$root"/README.md "$root"/docs/*.md; do
  [ -f "$page" ] || continue
  dir=$(dirname "$page")
  name=${page#"$root"/}
  while read -r line target; do
    target=${target%% *}  # a title after the address
    case $target in
      *:*) continue ;;
    esac
    checked=$((checked + 1))
    path=${target%%#*}
    anchor=
    [ "$path" != "$target" ] && anchor=${target#*#}
    if [ -z "$path" ]; then
      file=$page
    else
      file=$dir/$path
    fi
    if [ ! -e "$file" ]; then
      echo "$name:$line: $target: no such file" >&2
      failures=$((failures + 1))
      continue
    fi
    if [ -n "$anchor" ]; then
      if [ ! -f "$file" ] || ! anchors "$file" | grep -qxF -- "$anchor"; then
        echo "$name:$line: $target: no heading with that anchor" >&2
        failures=$((failures + 1))
      fi
    fi
  done < <(links "$page")
done
if [ "$checked" -eq 0 ]; then
  echo "no links found under $root" >&2
  exit 1
fi
if [ "$failures" -ne 0 ]; then
  echo "$failures of $checked links lead nowhere" >&2
  exit 1
fi
echo "$checked links checked"
