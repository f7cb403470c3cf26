#!/usr/bin/env bash
# The source folders depend one way: a file may include its own folder and the folders below
# it, never one above. Lists every include that points upward and fails when there is one.
#   check_layers.sh [SRC_DIR]
set -euo pipefail

src="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../src" && pwd)}"
# Bottom first.
layers=(base logs search display archive app)

rank() {
    local i
    for i in "${!layers[@]}"; do
        if [ "${layers[$i]}" = "$1" ]; then
            echo "$i"
            return
        fi
    done
    echo -1
}

status=0
for dir in "$src"/*/; do
    folder="$(basename "$dir")"
    own="$(rank "$folder")"
    if [ "$own" -lt 0 ]; then
        echo "check_layers: src/$folder is not in the layer order of ${BASH_SOURCE[0]}" >&2
        status=1
        continue
    fi
    while IFS= read -r hit; do
        file="${hit%%:*}"
        target="$(sed -E 's@.*#[[:space:]]*include[[:space:]]*"([^/"]+)/.*@\1@' <<<"$hit")"
        if [ "$(rank "$target")" -gt "$own" ]; then
            echo "check_layers: ${file#"$src"/} includes $target, a higher layer:${hit#*:}" >&2
            status=1
        fi
    done < <(grep -rHnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$dir" || true)
done
if [ "$status" -ne 0 ]; then
    echo "check_layers: the layers are, bottom first: ${layers[*]}" >&2
fi
exit "$status"
