#!/usr/bin/env bash
# Builds the Debian package of a build with cpack and checks what a user gets:
#   - the file runoff-tools_VERSION_ARCH.deb, VERSION a valid Debian version made
#     from the version compiled into the programs, which the packaged programs that
#     take --version print, and which starts with the project version of
#     CMakeLists.txt; the README's install line names that file;
#   - every program in /usr/bin and nothing else there; the documents, the whole
#     docs/ folder and the whole example folder in /usr/share/doc/runoff-tools/,
#     and nothing outside these two;
#   - a Depends field naming the package of every shared library that a packaged
#     program needs, among them those of the LIBRARIES that the build links (libtbb,
#     libgdal), which must show up in the programs;
#   - the packaged simulator, run on the packaged example, writes the same results
#     as the build's simulator;
#   - the installed examples run from their installed place with the programs on
#     PATH.
#
#   package_test.sh CPACK BUILD_DIR VERSION_TEXT WORK_DIR manual|no-manual PROGRAM...
#                   --libraries [LIBRARY...]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cpack=$1 build=$2 version_text=$3 work=$4 manual=$5
shift 5
programs=()
while [ $# -gt 0 ] && [ "$1" != "--libraries" ]; do programs+=("$1"); shift; done
[ $# -gt 0 ] && shift
libraries=("$@")

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work"
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAILED: cpack could not make the package"
  exit 1
fi
shopt -s nullglob
packages=("$work"/*.deb)
if [ ${#packages[@]} -ne 1 ]; then
  echo "FAILED: expected one .deb in $work, found ${#packages[@]}"
  exit 1
fi
deb=${packages[0]}
field() { dpkg-deb -f "$deb" "$1"; }

# Name and version.
version=$(cat "$version_text")
debian_version=$(field Version)
[ "$(field Package)" = runoff-tools ] || fail "Package is '$(field Package)', not runoff-tools"
dpkg --validate-version "$debian_version" || fail "Version '$debian_version' is no Debian version"
[ "$(basename "$deb")" = "runoff-tools_${debian_version}_$(field Architecture).deb" ] ||
  fail "file name $(basename "$deb") is not runoff-tools_${debian_version}_$(field Architecture).deb"
case $debian_version in
  "${version%%-*}"|"${version%%-*}"+*) ;;
  *) fail "Version $debian_version does not start with the build's version $version" ;;
esac
for part in $(echo "$version" | grep -oE 'g[0-9a-f]{7,}|dirty' || true); do
  case $debian_version in *"$part"*) ;; *) fail "Version $debian_version lacks $part of $version" ;; esac
done
# The release is the tree's project version, whatever git adds after it.
project_version=$(sed -nE 's/^project\([a-z_]+ VERSION ([0-9.]+).*/\1/p' "$source_dir/CMakeLists.txt")
case $version in
  "$project_version"|"$project_version"-*) ;;
  *) fail "the build's version $version is not that of CMakeLists.txt, $project_version" ;;
esac
# The README's install line names the file cpack made (a pattern matches it).
readme_deb=$(sed -nE 's/^ *sudo apt-get install \.\/(runoff-tools_[^ ]*\.deb)$/\1/p' "$source_dir/README.md")
[ -n "$readme_deb" ] || fail "README.md has no line 'sudo apt-get install ./runoff-tools_...deb'"
# shellcheck disable=SC2053
[[ $(basename "$deb") == $readme_deb ]] ||
  fail "README.md installs ./$readme_deb, which is not the package $(basename "$deb")"

# Files: path names without the leading "./", directories left out.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $1, $6 }' > "$work/files"
has_file() { awk -v path="$1" '$2 == path { found = 1 } END { exit !found }' "$work/files"; }
doc=usr/share/doc/runoff-tools
man=usr/share/man/man1
for program in "${programs[@]}"; do
  name=$(basename "$program")
  awk -v path="usr/bin/$name" '$2 == path && $1 ~ /^-rwx/ { found = 1 } END { exit !found }' \
    "$work/files" || fail "/usr/bin/$name is missing or not executable"
done
while read -r mode path; do
  case $path in
    usr/bin/*)
      found=0
      for program in "${programs[@]}"; do
        [ "usr/bin/$(basename "$program")" = "$path" ] && found=1
      done
      [ $found -eq 1 ] || fail "/$path is no program of the build" ;;
    "$doc"/*) ;;
    # The model as a BMI component with its headers, and the Python module.
    usr/lib/librunoff_bmi.so*|usr/include/runoff/bmi.hxx|usr/include/runoff/runoff_bmi.h) ;;
    usr/lib/python3/dist-packages/runoff/__init__.py|usr/lib/python3/dist-packages/runoff/_runoff.*.so) ;;
    "$man"/*.1.gz)
      [ "$manual" = manual ] || fail "/$path is a manual page, which this build does not make"
      found=0
      for program in "${programs[@]}"; do
        [ "$man/$(basename "$program").1.gz" = "$path" ] && found=1
      done
      [ $found -eq 1 ] || fail "/$path is the page of no program of the build" ;;
    *) fail "/$path lies outside /usr/bin, /$doc, /$man and the BMI and Python files" ;;
  esac
done < "$work/files"
for name in README.md CHANGELOG.md LICENSE NOTICE; do
  has_file "$doc/$name" || fail "/$doc/$name is missing"
done
while read -r path; do
  has_file "$doc/examples/$path" || fail "/$doc/examples/$path is missing"
done < <(cd "$source_dir/examples" && find . -type f | sed 's|^\./||')
while read -r path; do
  has_file "$doc/docs/$path" || fail "/$doc/docs/$path is missing"
done < <(cd "$source_dir/docs" && find . -type f | sed 's|^\./||')

dpkg-deb -x "$deb" "$work/root"

# The manual pages: one per program, made from its --help and --version.
if [ "$manual" = manual ]; then
  for program in "${programs[@]}"; do
    name=$(basename "$program")
    page=$work/root/$man/$name.1.gz
    if [ ! -f "$page" ]; then
      fail "/$man/$name.1.gz is missing"
      continue
    fi
    text=$(gzip -dc "$page") || { fail "/$man/$name.1.gz is no gzip file"; continue; }
    for part in '.SH NAME' '.SH SYNOPSIS' '.SH DESCRIPTION' '.SH OPTIONS' 'Exit status:' \
                '.SH EXAMPLES' "$version" '\-\-help'; do
      case $text in *"$part"*) ;; *) fail "the manual page of $name lacks $part" ;; esac
    done
  done
fi

# The packaged programs print the version that names the package.
for name in prepare_basin prepare_rain prepare_pet make_storm; do
  program=$work/root/usr/bin/$name
  if [ -x "$program" ]; then
    printed=$("$program" --version) || fail "$name --version failed"
    [ "$printed" = "$name $version" ] ||
      fail "the packaged $name prints '$printed', the package is named after $version"
  fi
done

# Dependencies: the package owning each library that a packaged program needs.
depends=$(field Depends)
declared=$(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*//; s/:any//; s/ //g' | grep -v '^$' || true)
owner() {
  local path candidates=()
  for path in "$1" "$(readlink -f "$1")"; do
    candidates+=("$path" "${path#/usr}" "/usr$path")
  done
  for path in "${candidates[@]}"; do
    if dpkg-query -S "$path" > "$work/owner" 2>/dev/null; then
      head -n 1 "$work/owner" | cut -d: -f1
      return 0
    fi
  done
  return 1
}
: > "$work/needed"
for program in "$work/root/usr/bin/"*; do
  ldd "$program" > "$work/ldd" || { fail "ldd $(basename "$program") failed"; continue; }
  for library in $(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'); do
    path=$(awk -v name="$library" '$1 == name && $2 == "=>" { print $3 }' "$work/ldd")
    if [ -z "$path" ] || [ ! -e "$path" ]; then
      fail "$(basename "$program") needs $library, which is not found"
      continue
    fi
    package=$(owner "$path") || { fail "no package owns $path ($library)"; continue; }
    echo "$library $package" >> "$work/needed"
    # Not through a pipe: grep -q ends at the first match, and under pipefail the
    # echo it leaves writing into a closed pipe would fail the check.
    grep -qx "$package" <<< "$declared" ||
      fail "$(basename "$program") needs $library of $package, which Depends ($depends) lacks"
  done
done
for library in "${libraries[@]}"; do
  grep -q "^$library\.so" "$work/needed" ||
    fail "the build links $library, but no packaged program needs it (Depends: $depends)"
done

# The packaged simulator on the packaged example, against the build's simulator.
simulator=
for program in "${programs[@]}"; do
  [ "$(basename "$program")" = runoff_simulation ] && simulator=$program
done
if [ -z "$simulator" ]; then
  fail "runoff_simulation is not among the programs"
else
  for run in packaged built; do
    cp -r "$work/root/$doc/examples/luxembourg" "$work/$run"
  done
  status=0
  (cd "$work/packaged" && "$work/root/usr/bin/runoff_simulation" > console.txt) || status=$?
  [ $status -eq 0 ] || fail "the packaged runoff_simulation ended with status $status on the example"
  (cd "$work/built" && "$simulator" > console.txt) || true
  for file in console.txt output/dischargeDaily.bin output/dischargeHourlyMaxInDay.bin \
              output/dischargeHourly.bin; do
    cmp -s "$work/packaged/$file" "$work/built/$file" ||
      fail "the packaged simulator's $file differs from the build's"
  done
fi

# The installed examples run from their installed place with the programs on PATH:
# the preparation gives the packaged example again; the forecast, with no program
# on PATH, names the one it misses.
examples=$work/root/$doc/examples
if [ -x "$work/root/usr/bin/prepare_basin" ]; then
  status=0
  (cd "$work" && PATH="$work/root/usr/bin:$PATH" bash "$examples/prepare-luxembourg.sh" \
     prepared storm.tif > prepare.log 2>&1) || status=$?
  [ $status -eq 0 ] || fail "the installed prepare-luxembourg.sh ended with status $status: $(tail -n 3 "$work/prepare.log")"
  for file in param-event.dat topoData/riverNumList.dat topoData/flowDir.bin input/rain.dat; do
    cmp -s "$work/prepared/$file" "$examples/luxembourg/$file" ||
      fail "the installed prepare-luxembourg.sh wrote another $file than the packaged example's"
  done
fi
# A PATH with only what the script needs before it looks for the programs.
mkdir -p "$work/bare-path"
for tool in dirname basename; do ln -sf "$(command -v "$tool")" "$work/bare-path/$tool"; done
status=0
missing=$(cd "$work" && PATH=$work/bare-path "$BASH" "$examples/forecast-luxembourg.sh" forecast 2>&1) || status=$?
[ $status -ne 0 ] && [[ $missing == *"runoff_simulation is not on PATH"* ]] ||
  fail "the installed forecast-luxembourg.sh without the programs said '$missing' (status $status)"

echo "package: $(basename "$deb")"
echo "Depends: $depends"
if [ $failures -gt 0 ]; then
  echo "$failures package checks failed"
  exit 1
fi
echo "all package checks passed"
