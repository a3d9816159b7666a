#!/usr/bin/env bash
# The layer check refuses a cast of what GameState links to and lets the typed ways through: each case
# is one line in a tree of its own, in a temporary folder removed at the end.
set -u
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/cmake" "$tmp/game/creatures"
cp "$src/cmake/layers.txt" "$tmp/cmake/"
failed=0
expect() {  # $1: refused (1) or passed (0); $2: the line of code
  printf '%s\n' "$2" > "$tmp/game/creatures/case.cpp"
  out=$("$src/tools/check-layers" "$tmp" 2>&1)
  got=$?
  if [ "$got" != "$1" ]; then
    echo "FAIL: expected status $1, got $got for: $2"; echo "$out"; failed=1
  elif [ "$1" = 1 ] && ! grep -q "a cast of what GameState links to" <<<"$out"; then
    echo "FAIL: refused without the cast's message: $2"; echo "$out"; failed=1
  fi
}
expect 1 'Camp* c = dynamic_cast<Camp*>(gs->camp_node());'
expect 1 'auto* p = dynamic_cast<eng::Node3D*>(gs->nearest_player(me, true));'
expect 1 'auto* w = dynamic_cast<Island3D*>(state()->world.get());'
expect 1 'auto* y = dynamic_cast<Shipyard*>(GameState::get()->shipyard_node());'
expect 1 'const auto* v = dynamic_cast<const Voyage*>(game->voyage_info());'
expect 1 'if (auto* f = dynamic_cast<PlayerFP*>( gs.player_node())) f->dash();'
expect 0 'Camp* c = Camp::of(gs);'
expect 0 'eng::Node3D* p = gs->nearest_player(me, true);'
expect 0 'auto* s = dynamic_cast<Structure*>(target.get());'
exit $failed
