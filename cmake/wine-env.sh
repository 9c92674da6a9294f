# The Wine environment of the project's tests, demo and benchmarks, sourced
# by ./dev and cmake/wine-run: a private 32-bit prefix under build/ (never
# ~/.wine), no debug channels, no Gecko or Mono installers, no menu entries.
# $wqim_root must name the checkout.

wine_env() {
  export WINEPREFIX="${WQIM_WINEPREFIX:-$wqim_root/build/wine-prefix}"
  export WINEARCH=win32
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

# Creates the prefix on first use. Parallel test runs may all arrive here on
# a fresh checkout; one creates it, the others wait.
ensure_wine_prefix() {
  wine_env
  [ -f "$WINEPREFIX/system.reg" ] && return 0
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w || true
    fi
  ) 9>"$WINEPREFIX.lock"
}
