#!/usr/bin/env bash
# Fails when an #include goes against the layer order of the code:
#   engine/{core <- physics <- platform <- input <- ui <- ads <- anim <- fx <- render}
#   <- game/core <- game/net <- game/shell <- game/{combat,characters,level,menus,ads,autoplay}
#   <- content <- app
# A file may include its own layer and any layer to its left, never one to its right. The
# gameplay folders share one layer, so they may use each other. Besides:
#   - server/ stands apart: it includes nothing of engine/, game/, content/ or app/;
#   - tests/, bench/ and fuzz/ include only public headers of the code they exercise: no source
#     file and no *_internal.h.
set -euo pipefail
cd "$(dirname "$0")/.."

grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
  engine game content app server tests bench fuzz |
  awk '
    function rank(path) {
      if (path ~ /^engine\/core\//) return 0
      if (path ~ /^engine\/physics\//) return 1
      if (path ~ /^engine\/platform\//) return 2
      if (path ~ /^engine\/input\//) return 3
      if (path ~ /^engine\/ui\//) return 4
      if (path ~ /^engine\/ads\//) return 5
      if (path ~ /^engine\/anim\//) return 6
      if (path ~ /^engine\/fx\//) return 7
      if (path ~ /^engine\/render\//) return 8
      if (path ~ /^engine\//) return 9
      if (path ~ /^game\/core\//) return 10
      if (path ~ /^game\/net\//) return 11
      if (path ~ /^game\/shell\//) return 12
      if (path ~ /^game\/(combat|characters|level|menus|ads|autoplay)\//) return 13
      if (path ~ /^content\//) return 14
      if (path ~ /^app\//) return 15
      return -1
    }
    function fail(what) {
      printf "%s: %s:%s includes %s\n", what, file, line, target > "/dev/stderr"
      bad = 1
    }
    {
      split($0, part, ":")
      file = part[1]; line = part[2]
      target = $0
      sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
      if (file ~ /^engine\/[^\/]+\.(h|cpp)$/) fail("a file outside every engine module")
      if (file ~ /^server\//) {
        if (target ~ /^(engine|game|content|app)\//) fail("server includes the game")
        next
      }
      if (file ~ /^(tests|bench|fuzz)\//) {
        if (target ~ /^(engine|game|content|app|server)\// &&
            (target ~ /\.cpp$/ || target ~ /_internal\.h$/)) fail("not a public header")
        next
      }
      from = rank(file); to = rank(target)
      if (from >= 0 && to > from) fail("include against the layer order")
    }
    END {
      if (bad) exit 1
      print "include order: ok"
    }'
