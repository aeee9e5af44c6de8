# Sourced by the server benchmarks. find_server TOOL [PATH]: sets SERVER to PATH when given,
# else to the release build's arcane-server, else the dev build's; exits 2 naming TOOL when there
# is none. Needs ROOT (the repository).
find_server() {
  SERVER="${2:-}"
  if [[ -z "$SERVER" ]]; then
    for preset in release dev; do
      if [[ -x "$ROOT/build/$preset/server/arcane-server" ]]; then
        SERVER="$ROOT/build/$preset/server/arcane-server"
        break
      fi
    done
  fi
  [[ -x "$SERVER" ]] || { echo "$1: build arcane-server first (cmake --build --preset release)" >&2; exit 2; }
}
