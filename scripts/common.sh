# Shared by scripts/run and scripts/test.
# KOBU_JOBS sets how many compiles and tests run at once (a shared machine).
jobs=${KOBU_JOBS:-$(nproc 2>/dev/null || echo 8)}
export CCACHE_BASEDIR="$PWD"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kobu-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
export CCACHE_NOHASHDIR=1
# The shared display of the interface tests. An X server left by its last
# client resets, closing whatever connects meanwhile: a test starting at that
# moment cannot open the display or dies of SIGPIPE at its first request.
xvfb_server="-screen 0 1600x1000x24 -noreset"

configure() { # build-dir build-type extra-args...
  local dir=$1 type=$2
  shift 2
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  fi
}
