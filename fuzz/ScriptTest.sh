#!/bin/sh
# Runs scripts/fuzz and scripts/setup --fuzz in a scratch copy of the tree
# with stand-ins for what they call (the setup script, apt, cmake, clang and
# the fuzz targets), so the test needs neither clang nor the network.
#   ScriptTest.sh SOURCE-ROOT
# Checks that scripts/fuzz runs every target when one of them finds an input
# (as libFuzzer does when a seed of the corpus runs out of memory: exit 71),
# names in its summary what each target found (slow inputs too) and exits
# non-zero only after all ran, that it points the sanitizers at the symbolizer beside the
# compiler, and that scripts/setup --fuzz installs a symbolizer of the
# compiler's version.
set -eu
source_root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
check() { # check DESCRIPTION COMMAND...
    description=$1
    shift
    if ! "$@"; then
        echo "FAILED: $description" >&2
        failures=$((failures + 1))
    fi
}

root="$scratch/root"
bin="$scratch/bin"
mkdir -p "$root/scripts" "$root/fuzz/corpus" "$bin" "$scratch/llvm/bin"
cp "$source_root/scripts/fuzz" "$source_root/scripts/setup" "$root/scripts/"
for reader in Alpha Beta Gamma Delta; do
    : >"$root/fuzz/${reader}LoaderFuzz.cpp"
    mkdir -p "$root/fuzz/corpus/$(echo "$reader" | tr '[:upper:]' '[:lower:]')"
done

# The compiler and its symbolizer, as a Debian LLVM installs them: a command
# on PATH that links to the version's own folder, the symbolizer beside it.
printf '#!/bin/sh\nexit 0\n' >"$scratch/llvm/bin/clang"
printf '#!/bin/sh\nexit 0\n' >"$scratch/llvm/bin/llvm-symbolizer"
chmod +x "$scratch/llvm/bin/clang" "$scratch/llvm/bin/llvm-symbolizer"
ln -s "$scratch/llvm/bin/clang" "$bin/clang-16"
ln -s "$scratch/llvm/bin/clang" "$bin/clang++-16"

# cmake configures nothing and "builds" each fuzz_<reader> as a stand-in that
# notes its run and the symbolizer it was given; the target beta finds an
# input, writes it where libFuzzer would, and exits as libFuzzer does on
# running out of memory; the target delta writes a slow input and exits 0,
# as libFuzzer does.
cat >"$bin/cmake" <<'EOF'
#!/bin/sh
[ "$1" = --build ] || exit 0
build=$2
while [ $# -gt 0 ]; do
    [ "$1" = --target ] && name=$2
    shift
done
mkdir -p "$build/fuzz"
cat >"$build/fuzz/$name" <<STANDIN
#!/bin/sh
echo "$name ASAN_SYMBOLIZER_PATH=\$ASAN_SYMBOLIZER_PATH ASAN_OPTIONS=\$ASAN_OPTIONS UBSAN_OPTIONS=\$UBSAN_OPTIONS" >>"$build/ran"
for argument in "\$@"; do
    case "\$argument" in -artifact_prefix=*) prefix=\${argument#-artifact_prefix=} ;; esac
done
[ "$name" = fuzz_delta ] && : >"\${prefix}slow-unit-5678"
[ "$name" = fuzz_beta ] || exit 0
: >"\${prefix}oom-1234"
exit 71
STANDIN
chmod +x "$build/fuzz/$name"
EOF
chmod +x "$bin/cmake"

# scripts/setup --fuzz as scripts/fuzz calls it: told what it was asked.
cat >"$root/scripts/setup" <<'EOF'
#!/bin/sh
echo "$*" >>"$(dirname "$0")/../setup-called"
EOF
chmod +x "$root/scripts/setup"

status=0
PATH="$bin:$PATH" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS= "$root/scripts/fuzz" all 1 \
    >"$scratch/out" 2>&1 || status=$?
cat "$scratch/out"
ran="$root/build/fuzz/ran"
check "scripts/fuzz exits 1 when a target found an input (it exited $status)" [ "$status" -eq 1 ]
check "scripts/fuzz asks for the fuzz setup" grep -qx -- --fuzz "$root/setup-called"
for name in alpha beta gamma delta; do
    check "the target $name ran once" [ "$(grep -c "^fuzz_$name " "$ran" 2>/dev/null)" = 1 ]
done
check "the summary says alpha found nothing" grep -qx "  alpha: nothing found" "$scratch/out"
check "the summary says gamma found nothing" grep -qx "  gamma: nothing found" "$scratch/out"
check "the summary names beta's input and exit" \
    grep -qxF "  beta: found an input (exit 71): $root/build/fuzz/crashes/beta/oom-1234" "$scratch/out"
check "the summary names delta's slow input" \
    grep -qxF "  delta: found slow inputs: $root/build/fuzz/crashes/delta/slow-unit-5678" "$scratch/out"
symbolizer="$scratch/llvm/bin/llvm-symbolizer"
check "every target is given the symbolizer beside the compiler" [ "$(grep -c \
    " ASAN_SYMBOLIZER_PATH=$symbolizer ASAN_OPTIONS=detect_leaks=1:external_symbolizer_path=$symbolizer UBSAN_OPTIONS=external_symbolizer_path=$symbolizer$" \
    "$ran" 2>/dev/null)" = 4 ]

# With no target finding anything it exits 0.
rm -f "$ran"
status=0
PATH="$bin:$PATH" "$root/scripts/fuzz" gamma 1 >"$scratch/out" 2>&1 || status=$?
check "scripts/fuzz exits 0 when no target found anything (it exited $status)" [ "$status" -eq 0 ]
check "only the target asked for ran" [ "$(cut -d' ' -f1 "$ran" 2>/dev/null)" = fuzz_gamma ]

# A slow input alone, with every target exiting 0, still makes it exit 1.
rm -rf "$root/build/fuzz/crashes/delta"
status=0
PATH="$bin:$PATH" "$root/scripts/fuzz" delta 1 >"$scratch/out" 2>&1 || status=$?
check "scripts/fuzz exits 1 when a target wrote a slow input (it exited $status)" [ "$status" -eq 1 ]

# scripts/setup --fuzz installs, beside clang-N, the llvm-N package that holds
# that version's symbolizer; with dpkg reporting nothing installed, apt-get
# is asked for every package.
cp "$source_root/scripts/setup" "$root/scripts/setup"
printf '#!/bin/sh\nexit 1\n' >"$bin/dpkg"
printf '#!/bin/sh\nexit 0\n' >"$root/scripts/fetch-fonts"
printf '#!/bin/sh\n[ "$1" = install ] && echo "$*" >>"%s/apt"\nexit 0\n' "$scratch" >"$bin/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$bin/sudo"
chmod +x "$bin/dpkg" "$root/scripts/fetch-fonts" "$bin/apt-get" "$bin/sudo"
PATH="$bin:$PATH" bash "$root/scripts/setup" --fuzz >/dev/null 2>&1
packages=$(tr ' ' '\n' <"$scratch/apt")
clang=$(printf '%s\n' "$packages" | grep -x 'clang-[0-9]*' || true)
check "setup --fuzz installs one clang ($clang)" [ "$(printf '%s\n' "$clang" | grep -c .)" = 1 ]
llvm=$(printf '%s\n' "$packages" | grep -x "llvm-${clang#clang-}" || true)
check "setup --fuzz installs the llvm package of $clang" [ -n "$llvm" ]
check "the clang scripts/fuzz builds with is the one setup --fuzz installs" \
    grep -q "CMAKE_CXX_COMPILER=clang++-${clang#clang-} " "$source_root/scripts/fuzz"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "scripts/fuzz and scripts/setup --fuzz: every check passed"
