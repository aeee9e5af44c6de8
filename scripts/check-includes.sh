#!/usr/bin/env bash
# Fails when an #include goes against the layer order of the code:
#   engine  <-  game/core  <-  game/net  <-  game/shell  <-  game/{combat,characters,level,menus,ads,autoplay}
#   <- content <- app
# A file may include its own layer and any layer to its left, never one to its right. The
# gameplay folders share one layer, so they may use each other.
set -euo pipefail
cd "$(dirname "$0")/.."

grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
  engine game content app |
  awk '
    function rank(path) {
      if (path ~ /^engine\//) return 0
      if (path ~ /^game\/core\//) return 1
      if (path ~ /^game\/net\//) return 2
      if (path ~ /^game\/shell\//) return 3
      if (path ~ /^game\/(combat|characters|level|menus|ads|autoplay)\//) return 4
      if (path ~ /^content\//) return 5
      if (path ~ /^app\//) return 6
      return -1
    }
    {
      split($0, part, ":")
      file = part[1]; line = part[2]
      target = $0
      sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
      from = rank(file); to = rank(target)
      if (from >= 0 && to > from) {
        printf "include against the layer order: %s:%s includes %s\n", file, line, target > "/dev/stderr"
        bad = 1
      }
    }
    END {
      if (bad) exit 1
      print "include order: ok"
    }'
