#!/usr/bin/env bash
# The package as a user gets it: `make deb` in a build tree of its own, checked by lintian,
# unpacked into a scratch root, the installed program run to the menu and out, its manual page
# read by man and checked by mandoc, and the build tree holding the program and no test.
#   install_test.sh SOURCE_DIR INSTALLED_PROGRAM_TEST
set -euo pipefail
source_dir=$1
program_test=$2

scratch=$(mktemp -d "${TMPDIR:-/tmp}/mirto-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

# A make started by ctest under `make test` must not take part in that make's job server.
unset MAKEFLAGS MFLAGS MAKELEVEL
make -s -C "$source_dir" deb RUN_BUILD="$scratch/build" >"$scratch/deb.log" 2>&1 ||
  { cat "$scratch/deb.log"; fail "make deb failed"; }

packages=("$scratch"/build/mirto_*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || fail "expected one package, found: ${packages[*]}"
package=${packages[0]}

depends=$(dpkg-deb -f "$package" Depends)
recommends=$(dpkg-deb -f "$package" Recommends)
[[ $depends == *libc6* ]] || fail "Depends lacks libc6: $depends"
[[ $depends == *zlib1g* ]] || fail "Depends lacks zlib1g, which chart opens for a PNG: $depends"
[[ $depends == *libfftw3-double3* ]] || fail "Depends lacks libfftw3-double3, which measure opens: $depends"
[[ $depends != *cups* ]] || fail "libcups is opened at the first printout, not needed to start: $depends"
[[ $recommends == *libcups2* ]] || fail "Recommends lacks libcups2: $recommends"
[[ $depends != *cairo* ]] || fail "cairo is opened at the first PDF page, not needed to start: $depends"
[[ $recommends == *libcairo2* ]] || fail "Recommends lacks libcairo2, which print and report --pdf open: $recommends"

# Debian's own checks of a package; a tag worth keeping quiet is overridden in the package.
lintian --fail-on error,warning "$package" >"$scratch/lintian.log" 2>&1 ||
  { cat "$scratch/lintian.log"; fail "lintian finds errors or warnings"; }

root="$scratch/root"
dpkg -x "$package" "$root"
for file in usr/bin/mirto usr/share/man/man1/mirto.1.gz usr/share/doc/mirto/copyright; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done

MIRTO_INSTALLED_ROOT="$root" "$program_test"

page="$root/usr/share/man/man1/mirto.1.gz"
man_errors=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$scratch/page.txt") || fail "man -l failed: $man_errors"
[ -z "$man_errors" ] || fail "man -l warns: $man_errors"
grep -q "^NAME" "$scratch/page.txt" || fail "man -l shows no NAME section"
[ "$(MANPATH="$root/usr/share/man" man -w mirto)" = "$page" ] || fail "man does not find the page under the package's manual path"
lint=$(zcat "$page" | mandoc -T lint 2>&1) || true
[ -z "$lint" ] || fail "mandoc -T lint: $lint"

# make run's build tree: the program, and no test or benchmark.
tests_built=$(find "$scratch/build" -type f -executable \( -name '*_test' -o -name '*_bench' \) -print)
[ -z "$tests_built" ] || fail "the program's build tree holds tests: $tests_built"
[ -x "$scratch/build/mirto" ] || fail "the program's build tree holds no program"
echo "install test: $package passed"
